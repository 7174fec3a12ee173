#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace brisquel::driver {

// Items kept in order, in chunks that are never moved or grown once made: the memory kept
// grows a chunk at a time, and what is kept is never copied to grow it. (A vector that doubles
// holds the old and the new buffer for a moment and may keep half of the new one spare.) The
// chunks double in size from `firstChunk` items up to `lastChunk` items, so a small store
// holds little and a large one at most one chunk of spare room.
template <typename T>
class ChunkedStore {
public:
    ChunkedStore(std::size_t firstChunk, std::size_t lastChunk)
        : firstChunk_(std::max<std::size_t>(firstChunk, 1)), lastChunk_(std::max(lastChunk, firstChunk_)) {}
    ChunkedStore(ChunkedStore&& other) noexcept
        : firstChunk_(other.firstChunk_),
          lastChunk_(other.lastChunk_),
          chunks_(std::exchange(other.chunks_, {})),
          size_(std::exchange(other.size_, 0)),
          reserved_(std::exchange(other.reserved_, 0)) {}
    ChunkedStore& operator=(ChunkedStore&& other) noexcept {
        if (this != &other) {
            chunks_ = std::exchange(other.chunks_, {});
            size_ = std::exchange(other.size_, 0);
            reserved_ = std::exchange(other.reserved_, 0);
        }
        return *this;
    }
    ChunkedStore(const ChunkedStore&) = delete;
    ChunkedStore& operator=(const ChunkedStore&) = delete;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void push_back(T item) {
        Room().push_back(std::move(item));
        ++size_;
    }
    T& back() { return chunks_.back().back(); }

    // Appends copies of `items`, filling the last chunk first.
    void Append(std::span<const T> items) {
        while (!items.empty()) {
            std::vector<T>& chunk = Room();
            const std::size_t n = std::min(items.size(), chunk.capacity() - chunk.size());
            chunk.insert(chunk.end(), items.begin(), items.begin() + static_cast<std::ptrdiff_t>(n));
            items = items.subspan(n);
            size_ += n;
        }
    }

    // Calls `sink` with the items [from, to) in order, in one span per chunk they lie in.
    template <typename Sink>
    void ForRange(std::size_t from, std::size_t to, Sink&& sink) const {
        std::size_t start = 0;
        for (const std::vector<T>& chunk : chunks_) {
            const std::size_t end = start + chunk.size();
            if (end > from && start < to) {
                const std::size_t first = std::max(from, start) - start;
                const std::size_t last = std::min(to, end) - start;
                sink(std::span<const T>(chunk).subspan(first, last - first));
            }
            if (end >= to) break;
            start = end;
        }
    }

    // Calls `visit` with each item in order while it returns true; false when one said stop.
    template <typename Visit>
    bool ForEach(Visit&& visit) const {
        for (const std::vector<T>& chunk : chunks_)
            for (const T& item : chunk)
                if (!visit(item)) return false;
        return true;
    }

    // The memory the store itself holds: every chunk whole, spare room included, and the
    // list of chunks. (What an item owns elsewhere is the caller's to count.)
    std::size_t HeldBytes() const {
        return reserved_ * sizeof(T) + chunks_.capacity() * sizeof(std::vector<T>);
    }

    // Empties the store and gives its memory back.
    void Release() {
        chunks_ = std::vector<std::vector<T>>();
        size_ = 0;
        reserved_ = 0;
    }

private:
    // The chunk with room for one more item, made when the last one is full.
    std::vector<T>& Room() {
        if (chunks_.empty() || chunks_.back().size() == chunks_.back().capacity()) {
            const std::size_t items =
                chunks_.empty() ? firstChunk_ : std::min(lastChunk_, chunks_.back().capacity() * 2);
            std::vector<T> chunk;
            chunk.reserve(items);
            reserved_ += chunk.capacity();
            chunks_.push_back(std::move(chunk));
        }
        return chunks_.back();
    }

    std::size_t firstChunk_;
    std::size_t lastChunk_;
    std::vector<std::vector<T>> chunks_;
    std::size_t size_ = 0;
    std::size_t reserved_ = 0;  // the chunks' capacities, in items
};

}  // namespace brisquel::driver
