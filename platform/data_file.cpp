// Depends on POSIX open, fstat and fcntl.
#include "platform/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What is at `name` when it is no regular file: something to refuse, not
// to open. A name that cannot be looked at counts as missing.
bool isOtherThanRegular(const char* name)
{
    struct stat status;
    return stat(name, &status) == 0 && !S_ISREG(status.st_mode);
}

}  // namespace

int openDataFile(const char* name, DataFileOpen& result)
{
    result = DataFileOpen::missing;
    if (!name) return -1;
    // Looked at before it is opened, so that no device is opened at all;
    // opened without blocking and looked at again, for a file swapped in
    // between (opening a FIFO for reading would wait for a writer).
    if (isOtherThanRegular(name)) {
        result = DataFileOpen::notRegular;
        return -1;
    }
    const int file = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        if (isOtherThanRegular(name)) result = DataFileOpen::notRegular;  // a socket, say, refuses open
        return -1;
    }
    struct stat status;
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(file);
        result = DataFileOpen::notRegular;
        return -1;
    }
    // Reads of a regular file never wait anyway; plain blocking mode keeps
    // short reads meaning what the readers take them to mean.
    const int flags = fcntl(file, F_GETFL);
    if (flags >= 0) fcntl(file, F_SETFL, flags & ~O_NONBLOCK);
    result = DataFileOpen::opened;
    return file;
}

std::FILE* openDataStream(const char* name, DataFileOpen& result)
{
    const int file = openDataFile(name, result);
    if (file < 0) return nullptr;
    std::FILE* stream = fdopen(file, "rb");
    if (!stream) {
        close(file);
        result = DataFileOpen::missing;
    }
    return stream;
}
