// The tool's stream (see stream.h).

#include "stream.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform.h"

namespace tool {

using morvel::byte;

char* conversion::room(std::size_t n) {
    if (n > block - used_ && !write_pending()) return nullptr;
    return out_ + used_;
}

bool conversion::write_pending() {
    const char* from = out_;
    std::size_t n = used_;
    used_ = 0;
    while (n > 0) {
        const long put = write_some(fd_, from, n);
        if (put <= 0) {
            error_ = put < 0 ? errno : EIO;
            return false;
        }
        from += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

int conversion::flush() {
    return error_ == 0 && write_pending() ? 0 : error_;
}

bool conversion::span(const char* in, std::size_t n, bool last, std::size_t& done) {
    char* to = room(n);
    if (to == nullptr) return false;
    done = morvel::convert_span(style_, reinterpret_cast<const byte*>(in), reinterpret_cast<byte*>(to), n, state_,
                                mode_, last);
    used_ += done;
    return true;
}

char* conversion::page_start(char* p) {
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return p + (page - address % page) % page;
}

char* conversion::settle(const char* from, std::size_t have, unsigned long long offset) {
    char* const base = page_start(in_);
    std::size_t in_page = static_cast<std::size_t>(offset % page);
    if (in_page < have) in_page += page;
    char* const to = base + in_page - have;
    if (have != 0) std::memmove(to, from, have);
    return to;
}

outcome conversion::convert_stream(int fd) {
    outcome result;
    state_ = morvel::carry{};
    char* data = settle(nullptr, 0, 0);
    std::size_t have = 0;  // held back from the last span, at data
    unsigned long long offset = 0;
    // A regular file is always ready to read: it is not polled before every
    // block (2,048 polls for 512 MiB, about a millisecond).
    const bool may_wait = !identify(fd).regular;
    for (;;) {
        // Output waits only while input keeps coming.
        if (used_ != 0 && may_wait && read_may_wait(fd) && !write_pending()) break;
        long got = read_some(fd, data + have, block - have);
        if (got < 0) {
            result.read_error = errno;  // the text ends here, and what was read is written
            got = 0;
        }
        const bool end = got == 0;
        offset += static_cast<unsigned long long>(got);
        // A NUL in the block ends a text and starts the next; the core sees
        // to that inside the span.
        const std::size_t n = have + static_cast<std::size_t>(got);
        std::size_t done = 0;
        if (!span(data, n, end, done)) break;
        if (end) {
            if (!write_pending()) break;
            return result;
        }
        have = n - done;
        data = settle(data + done, have, offset);
    }
    result.write_error = error_;
    return result;
}

int conversion::convert_text(const char* text, std::size_t n, const char* end) {
    state_ = morvel::carry{};
    do {
        const std::size_t piece = n < block ? n : block;
        std::size_t done = 0;
        if (!span(text, piece, piece == n, done)) return error_;
        text += done;
        n -= done;
    } while (n != 0);
    const std::size_t length = std::strlen(end);
    char* to = room(length);
    if (to == nullptr) return error_;
    std::memcpy(to, end, length);
    used_ += length;
    return 0;
}

int convert_texts(const char* const* texts, std::size_t count, conversion& run) {
    for (std::size_t k = 0; k < count; ++k)
        if (const int error = run.convert_text(texts[k], std::strlen(texts[k]), "\n")) return write_error(error);
    const int error = run.flush();
    return error == 0 ? 0 : write_error(error);
}

int convert_files(const char* const* files, std::size_t count, conversion& run) {
    // Nothing is read when nothing can be written, as with cat.
    if (!output_open()) return write_error(errno);
    // Standard output, when it is a regular file that an input could also be.
    const file_identity output_file = identify(1);
    int status = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const char* const file = files[k];
        const bool is_stdin = std::strcmp(file, "-") == 0;
        const int fd = is_stdin ? 0 : open_for_reading(file);
        if (fd < 0) {
            // What came before is out already, so that the two keep their
            // order on one terminal or pipe.
            const int error = errno;
            report(file, error);
            // Most likely a text meant for --text, given as an operand.
            if (error == ENOENT && std::strchr(file, ' ') != nullptr)
                say("to convert a text rather than a FILE, give it with -t or --text");
            status = 1;
            continue;
        }
        // Reading the output would read what the tool writes, without end,
        // unless nothing is left to read once the output is out.
        if (same_file(fd, output_file) && bytes_ahead(fd)) {
            if (!is_stdin) close_file(fd);
            report(is_stdin ? standard_input : file, "input file is output file");
            status = 1;
            continue;
        }
        const outcome got = run.convert_stream(fd);
        if (!is_stdin) close_file(fd);
        if (!got.written()) return write_error(got.write_error);
        if (got.read_error != 0) {
            report(is_stdin ? standard_input : file, got.read_error);
            status = 1;
        }
    }
    return status;
}

}  // namespace tool
