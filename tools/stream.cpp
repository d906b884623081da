// The tool's stream (see stream.h).

#include "stream.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform.h"

namespace tool {

using morvel::byte;

bool output::put(const char* from, std::size_t n) {
    char* to = room(n);
    if (to == nullptr) return false;
    std::memcpy(to, from, n);
    commit(n);
    return true;
}

bool output::flush() {
    const char* from = data_;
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

std::size_t converter::span(const char* in, std::size_t n, bool last) {
    char* to = out_.room(n);
    if (to == nullptr) return n + 1;
    const std::size_t done = morvel::convert_span(style_, reinterpret_cast<const byte*>(in),
                                                  reinterpret_cast<byte*>(to), n, state_, mode_, last);
    out_.commit(done);
    return done;
}

bool converter::finish(const char* in, std::size_t n) {
    do {
        const std::size_t piece = n < block ? n : block;
        const std::size_t done = span(in, piece, piece == n);
        if (done > piece) return false;
        in += done;
        n -= done;
    } while (n != 0);
    state_ = morvel::carry{};
    return true;
}

char* input_buffer::settle(const char* from, std::size_t have, unsigned long long offset) {
    const auto address = reinterpret_cast<std::uintptr_t>(memory_);
    char* const base = memory_ + ((page - address % page) % page);
    std::size_t in_page = static_cast<std::size_t>(offset % page);
    if (in_page < have) in_page += page;
    char* const to = base + in_page - have;
    if (have != 0) std::memmove(to, from, have);
    return to;
}

outcome convert_stream(int fd, converter& conv, output& out, input_buffer& buffer) {
    outcome result;
    conv.start_text();
    char* data = buffer.settle(nullptr, 0, 0);
    std::size_t have = 0;  // held back from the last span, at data
    unsigned long long offset = 0;
    bool more = true;
    while (more) {
        // Output waits only while input keeps coming.
        if (out.pending() && read_may_wait(fd) && !out.flush()) {
            result.written = false;
            return result;
        }
        long got = read_some(fd, data + have, block - have);
        if (got < 0) {
            result.read_error = errno;  // the text ends here, and what was read is written
            got = 0;
        }
        more = got > 0;
        offset += static_cast<unsigned long long>(got);
        // A NUL in the block ends a text and starts the next; the core sees
        // to that inside the span.
        const std::size_t end = have + static_cast<std::size_t>(got);
        if (!more) {
            if (!conv.finish(data, end)) result.written = false;
            return result;
        }
        const std::size_t done = conv.span(data, end, false);
        if (done > end) {
            result.written = false;
            return result;
        }
        have = end - done;
        data = buffer.settle(data + done, have, offset);
    }
    return result;
}

int convert_texts(const char* const* texts, std::size_t count, converter& conv, output& out) {
    for (std::size_t k = 0; k < count; ++k)
        if (!conv.finish(texts[k], std::strlen(texts[k])) || !out.put("\n", 1)) return write_error(out.error());
    return out.flush() ? 0 : write_error(out.error());
}

int convert_files(const char* const* files, std::size_t count, converter& conv, output& out,
                  input_buffer& buffer) {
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
            // What came before goes out before the message, so that the two
            // keep their order on one terminal or pipe.
            const int error = errno;
            if (!out.flush()) return write_error(out.error());
            report(file, error);
            // Most likely a text meant for --text, given as an operand.
            if (error == ENOENT && std::strchr(file, ' ') != nullptr)
                say("to convert a text rather than a FILE, give it with -t or --text");
            status = 1;
            continue;
        }
        if (same_file(fd, output_file)) {
            // Reading the output would read what the tool writes, without
            // end, unless nothing is left to read once the output is out.
            if (!out.flush()) return write_error(out.error());
            if (bytes_ahead(fd)) {
                if (!is_stdin) close_file(fd);
                report(is_stdin ? standard_input : file, "input file is output file");
                status = 1;
                continue;
            }
        }
        const outcome got = convert_stream(fd, conv, out, buffer);
        if (!is_stdin) close_file(fd);
        if (!got.written) return write_error(out.error());
        if (got.read_error != 0) {
            // What was read before the error is written out first.
            if (!out.flush()) return write_error(out.error());
            report(is_stdin ? standard_input : file, got.read_error);
            status = 1;
        }
    }
    return out.flush() ? status : write_error(out.error());
}

}  // namespace tool
