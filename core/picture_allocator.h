#pragma once
// Pixel storage of decoded pictures. With a large photo most of a load goes into zeroing the buffer
// and into page faults, not into decoding: the pixels are left uninitialised (every decoder writes
// each one, or fails and drops the picture) and a large buffer is asked for in huge pages.
// The converter state uses the same huge-page blocks: one fault instead of hundreds.

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vexlo {

constexpr std::size_t HugePageSize = std::size_t{2} << 20;

constexpr std::size_t RoundedToHugePages(std::size_t bytes) {
    return (bytes + HugePageSize - 1) / HugePageSize * HugePageSize;
}

// A block aligned to and rounded up to huge pages; release it with std::free.
inline void* AllocateHugePageBlock(std::size_t bytes) {
    void* memory = std::aligned_alloc(HugePageSize, RoundedToHugePages(bytes));
    if (memory == nullptr) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(memory, RoundedToHugePages(bytes),
            MADV_HUGEPAGE); // a hint: without it the pages are just smaller
#endif
    return memory;
}

// A thread that decodes one picture after another (a batch worker) can keep the last large block it
// freed and decode the next picture into it: no fresh pages to fault in and zero, no unmapping,
// which also interrupts the other cores. Off unless a PictureMemoryReuse lives on the thread: the
// window would hold a dropped picture's memory for nothing.
struct SparePictureBlock {
    void* Block = nullptr;
    std::size_t Bytes = 0;
    bool Enabled = false;
};
inline thread_local SparePictureBlock SparePicture;

class PictureMemoryReuse {
  public:
    PictureMemoryReuse() { SparePicture.Enabled = true; }
    ~PictureMemoryReuse() {
        std::free(SparePicture.Block);
        SparePicture = {};
    }
    PictureMemoryReuse(const PictureMemoryReuse&) = delete;
    PictureMemoryReuse& operator=(const PictureMemoryReuse&) = delete;
};

template <class T> struct PictureAllocator {
    using value_type = T;
    PictureAllocator() = default;
    template <class U> PictureAllocator(const PictureAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = count * sizeof(T);
        if (bytes < HugePageSize) return static_cast<T*>(::operator new(bytes));
        if (SparePicture.Block != nullptr && SparePicture.Bytes >= RoundedToHugePages(bytes)) {
            void* reused = SparePicture.Block;
            SparePicture.Block = nullptr;
            SparePicture.Bytes = 0;
            return static_cast<T*>(reused);
        }
        return static_cast<T*>(AllocateHugePageBlock(bytes));
    }

    void deallocate(T* memory, std::size_t count) noexcept {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < HugePageSize) return ::operator delete(memory);
        void* dropped = memory;
        if (SparePicture.Enabled && RoundedToHugePages(bytes) >= SparePicture.Bytes) {
            dropped = SparePicture.Block; // the smaller block, or none
            SparePicture.Block = memory;
            SparePicture.Bytes = RoundedToHugePages(bytes);
        }
        std::free(dropped);
    }

    // resize() leaves new pixels uninitialised; explicit values (assign, push_back) are kept.
    template <class U, class... Args> void construct(U* place, Args&&... args) {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void*>(place)) U;
        else
            ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }

    template <class U> bool operator==(const PictureAllocator<U>&) const noexcept { return true; }
};

} // namespace vexlo
