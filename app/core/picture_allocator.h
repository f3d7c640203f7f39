#pragma once
// Pixel storage of decoded pictures. With a large photo most of a load goes into zeroing the buffer
// and into page faults, not into decoding: the pixels are left uninitialised (every decoder writes
// each one, or fails and drops the picture) and a large buffer is asked for in huge pages.

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vexlo {

template <class T> struct PictureAllocator {
    using value_type = T;
    static constexpr std::size_t HugePage = std::size_t{2} << 20;

    PictureAllocator() = default;
    template <class U> PictureAllocator(const PictureAllocator<U>&) noexcept {}

    static constexpr std::size_t Rounded(std::size_t bytes) { return (bytes + HugePage - 1) / HugePage * HugePage; }

    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = count * sizeof(T);
        if (bytes < HugePage) return static_cast<T*>(::operator new(bytes));
        void* memory = std::aligned_alloc(HugePage, Rounded(bytes));
        if (memory == nullptr) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        madvise(memory, Rounded(bytes), MADV_HUGEPAGE); // a hint: without it the pages are just smaller
#endif
        return static_cast<T*>(memory);
    }

    void deallocate(T* memory, std::size_t count) noexcept {
        if (count * sizeof(T) < HugePage) ::operator delete(memory);
        else std::free(memory);
    }

    // resize() leaves new pixels uninitialised; explicit values (assign, push_back) are kept.
    template <class U, class... Args> void construct(U* place, Args&&... args) {
        if constexpr (sizeof...(Args) == 0) ::new (static_cast<void*>(place)) U;
        else ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }

    template <class U> bool operator==(const PictureAllocator<U>&) const noexcept { return true; }
};

} // namespace vexlo
