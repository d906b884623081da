// Three pages: an inaccessible one, one that holds a text or a result, and
// another inaccessible one, so that any read or write that leaves the middle
// page ends the program. A text placed against either end of the middle page
// shows a read before its first byte or after its last.
#ifndef MORVEL_TESTS_GUARDED_PAGE_H
#define MORVEL_TESTS_GUARDED_PAGE_H

#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

class guarded_page {
public:
    guarded_page() {
#if defined(_WIN32)
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        size_ = info.dwPageSize;
        base_ = static_cast<char*>(VirtualAlloc(nullptr, 3 * size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (base_ == nullptr) std::abort();
        DWORD old;
        VirtualProtect(base_, size_, PAGE_NOACCESS, &old);
        VirtualProtect(base_ + 2 * size_, size_, PAGE_NOACCESS, &old);
#else
        size_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* p = mmap(nullptr, 3 * size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) std::abort();
        base_ = static_cast<char*>(p);
        protect(true);
#endif
    }
    ~guarded_page() {
#if defined(_WIN32)
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, 3 * size_);
#endif
    }
    guarded_page(const guarded_page&) = delete;
    guarded_page& operator=(const guarded_page&) = delete;

    std::size_t size() const { return size_; }

    // Writes `image` at `offset` in the middle page, filling the rest of the
    // page with letters, and makes the page read-only.
    const char* place(const std::string& image, std::size_t offset) {
        protect(true);
        std::memset(page(), 'A', size_);
        std::memcpy(page() + offset, image.data(), image.size());
        protect(false);
        return page() + offset;
    }

    // The middle page, writable, from `offset`: room for a result that ends
    // at the page's end when offset is the page's size less its length.
    char* writable(std::size_t offset) {
        protect(true);
        return page() + offset;
    }

private:
    char* page() const { return base_ + size_; }
    void protect(bool writable) {
#if defined(_WIN32)
        DWORD old;
        VirtualProtect(page(), size_, writable ? PAGE_READWRITE : PAGE_READONLY, &old);
#else
        mprotect(page(), size_, writable ? PROT_READ | PROT_WRITE : PROT_READ);
#endif
    }

    char* base_;
    std::size_t size_;
};

#endif
