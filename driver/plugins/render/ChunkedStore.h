#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace brisquel::driver {

// Items kept in order, in chunks that are never moved or grown once made: the memory kept
// grows a chunk at a time, and what is kept is never copied to grow it. The chunks double in
// size from `firstChunk` items up to `lastChunk` items (each rounded up to whole pages), so a
// small store holds little and a large one at most one chunk of spare room.
//
// Each chunk is a mapping of its own, not a block of the heap. What a job keeps lives as long
// as the job renders ahead, while the imaging core takes and frees its page buffers around it
// on every page: kept in the heap, every small thing kept after a page's buffers were freed
// would pin that free space, and the process would grow by a page's buffers a page however
// little it keeps. Mapped apart, the kept items pin nothing, the heap's free space serves the
// next page again, and the store gives its pages back whole when released.
//
// Only plain items (trivially copyable) are kept: a chunk is raw memory, and nothing an item
// would own elsewhere would be counted or kept out of the heap.
template <typename T>
class ChunkedStore {
    static_assert(std::is_trivially_copyable_v<T>, "a chunk keeps plain items only");

public:
    ChunkedStore(std::size_t firstChunk, std::size_t lastChunk)
        : firstChunk_(std::max<std::size_t>(firstChunk, 1)), lastChunk_(std::max(lastChunk, firstChunk_)) {}
    ~ChunkedStore() { Release(); }
    ChunkedStore(ChunkedStore&& other) noexcept
        : firstChunk_(other.firstChunk_),
          lastChunk_(other.lastChunk_),
          first_(std::exchange(other.first_, nullptr)),
          last_(std::exchange(other.last_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          mapped_(std::exchange(other.mapped_, 0)) {}
    ChunkedStore& operator=(ChunkedStore&& other) noexcept {
        if (this != &other) {
            Release();
            first_ = std::exchange(other.first_, nullptr);
            last_ = std::exchange(other.last_, nullptr);
            size_ = std::exchange(other.size_, 0);
            mapped_ = std::exchange(other.mapped_, 0);
        }
        return *this;
    }
    ChunkedStore(const ChunkedStore&) = delete;
    ChunkedStore& operator=(const ChunkedStore&) = delete;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Throws std::bad_alloc when no memory can be mapped.
    void push_back(const T& item) { Append(std::span<const T>(&item, 1)); }
    T& back() { return last_->Items()[last_->size - 1]; }

    // The item at `index` (< size()).
    const T& At(std::size_t index) const {
        for (const Chunk* chunk = first_;; chunk = chunk->next) {
            if (index < chunk->size) return chunk->Items()[index];
            index -= chunk->size;
        }
    }

    // Appends copies of `items`, filling the last chunk first.
    void Append(std::span<const T> items) {
        while (!items.empty()) {
            Chunk& chunk = Room();
            const std::size_t n = std::min(items.size(), chunk.capacity - chunk.size);
            std::memcpy(static_cast<void*>(chunk.Items() + chunk.size), items.data(), n * sizeof(T));
            chunk.size += n;
            items = items.subspan(n);
            size_ += n;
        }
    }

    // Calls `sink` with the items [from, to) in order, in one span per chunk they lie in.
    template <typename Sink>
    void ForRange(std::size_t from, std::size_t to, Sink&& sink) const {
        std::size_t start = 0;
        for (const Chunk* chunk = first_; chunk != nullptr; chunk = chunk->next) {
            const std::size_t end = start + chunk->size;
            if (end > from && start < to) {
                const std::size_t first = std::max(from, start) - start;
                const std::size_t last = std::min(to, end) - start;
                sink(std::span<const T>(chunk->Items() + first, last - first));
            }
            if (end >= to) break;
            start = end;
        }
    }

    // Calls `visit` with each item in order while it returns true; false when one said stop.
    template <typename Visit>
    bool ForEach(Visit&& visit) const {
        for (const Chunk* chunk = first_; chunk != nullptr; chunk = chunk->next)
            for (std::size_t i = 0; i < chunk->size; ++i)
                if (!visit(chunk->Items()[i])) return false;
        return true;
    }

    // The memory the store holds: every chunk's mapping whole, spare room included.
    std::size_t HeldBytes() const { return mapped_; }

    // Empties the store and gives its memory back.
    void Release() {
        while (first_ != nullptr) {
            Chunk* next = first_->next;
            ::munmap(first_, first_->bytes);
            first_ = next;
        }
        last_ = nullptr;
        size_ = 0;
        mapped_ = 0;
    }

private:
    // A chunk's head, at the start of its mapping; its items follow.
    struct Chunk {
        Chunk* next;
        std::size_t bytes;     // the whole mapping
        std::size_t capacity;  // items
        std::size_t size;

        static constexpr std::size_t kItemsAt =
            (sizeof(Chunk*) + 3 * sizeof(std::size_t) + alignof(T) - 1) / alignof(T) * alignof(T);
        T* Items() { return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(this) + kItemsAt); }
        const T* Items() const {
            return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(this) + kItemsAt);
        }
    };

    // The chunk with room for one more item, mapped when the last one is full.
    Chunk& Room() {
        if (last_ != nullptr && last_->size < last_->capacity) return *last_;
        const std::size_t items = last_ == nullptr ? firstChunk_ : std::min(lastChunk_, last_->capacity * 2);
        static_assert(alignof(T) <= alignof(std::max_align_t));
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t bytes = (Chunk::kItemsAt + items * sizeof(T) + page - 1) / page * page;
        void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        auto* chunk = ::new (memory) Chunk{nullptr, bytes, (bytes - Chunk::kItemsAt) / sizeof(T), 0};
        if (last_ != nullptr) {
            last_->next = chunk;
        } else {
            first_ = chunk;
        }
        last_ = chunk;
        mapped_ += bytes;
        return *chunk;
    }

    std::size_t firstChunk_;
    std::size_t lastChunk_;
    Chunk* first_ = nullptr;
    Chunk* last_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;  // the chunks' mappings, in bytes
};

}  // namespace brisquel::driver
