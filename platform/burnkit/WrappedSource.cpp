/*
 * Builds a libburn source around another one, with a caller's read function and forwarding for the
 * rest. The callbacks find the inner source through the data pointer, which WrapSource sets and
 * FreeData deletes.
 */
#include "platform/burnkit/WrappedSource.h"

#include <cstdlib>

#include "platform/burnkit/Libburn.h"

namespace brisquel::burnkit {

namespace {

burn_source* Inner(burn_source* source) {
    return WrappedData(source).inner;
}

off_t GetSize(burn_source* source) {
    return Inner(source)->get_size(Inner(source));
}

int SetSize(burn_source* source, off_t size) {
    burn_source* inner = Inner(source);
    // An inner source without a resize call gets 0 as the answer.
    return inner->set_size ? inner->set_size(inner, size) : 0;
}

void FreeData(burn_source* source) {
    WrappedSourceData* data = &WrappedData(source);
    // Gives up the wrapper's reference to the inner source before deleting the data that names it.
    burn_source_free(data->inner);
    delete data;
}

int Cancel(burn_source* source) {
    burn_source* inner = Inner(source);
    return inner->version > 0 && inner->cancel ? inner->cancel(inner) : 0;
}

}  // namespace

burn_source* WrapSource(std::unique_ptr<WrappedSourceData> data,
                        int (*read)(burn_source*, unsigned char*, int)) {
    // libburn frees a source with free(), so it is made with calloc().
    auto* source = static_cast<burn_source*>(std::calloc(1, sizeof(burn_source)));
    // Here data is still owned by the unique_ptr and is destroyed on return.
    if (!source) return nullptr;
    source->refcount = 1;
    // A version above 0 announces read_xt and cancel, the same test this code makes on inner
    // sources.
    source->version = 1;
    source->read = read;
    source->read_xt = read;
    source->get_size = GetSize;
    source->set_size = SetSize;
    source->free_data = FreeData;
    source->cancel = Cancel;
    source->data = data.release();
    return source;
}

WrappedSourceData& WrappedData(burn_source* source) {
    return *static_cast<WrappedSourceData*>(source->data);
}

int ReadInner(burn_source* inner, unsigned char* buffer, int size) {
    return inner->version > 0 && inner->read_xt ? inner->read_xt(inner, buffer, size)
                                                : inner->read(inner, buffer, size);
}

}  // namespace brisquel::burnkit
