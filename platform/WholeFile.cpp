/*
 * Opens the file, checks its size on the open descriptor, then reads until a short read marks the
 * end. Open, size and read failures come back as a state, with bytes filled only after a complete
 * read.
 */
#include "platform/WholeFile.h"

#include "platform/FileIO.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace kelmora {

FileContents ReadCappedFile(const QString &path, qint64 maxBytes, struct stat *status)
{
    FileContents result;
    int code = 0;
    const UniqueFd fd = OpenRegularFile(path, O_RDONLY, 0, &code);
    if (!fd.valid()) {
        result.state = code == ioFileNotFound ? FileState::Missing : FileState::CannotOpen;
        result.code = code;
        return result;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        result.state = FileState::ReadFailed;
        result.code = IOCodeFromErrno(errno);
        return result;
    }
    // Filled in before the size check, so the caller has it even for TooBig or ReadFailed.
    if (status)
        *status = st;
    if (st.st_size > maxBytes) {
        result.state = FileState::TooBig;
        return result;
    }
    // One byte more than the size tells a file that grew since the look.
    QByteArray bytes(qsizetype(std::min<qint64>(st.st_size + 1, maxBytes + 1)), Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        int err = 0;
        got += qsizetype(ReadFully(fd.get(), bytes.data() + got, size_t(bytes.size() - got), &err));
        if (err) {
            result.state = FileState::ReadFailed;
            result.code = IOCodeFromErrno(err);
            return result;
        }
        if (got < bytes.size())
            break; // the end of the file
        if (bytes.size() > maxBytes) {
            result.state = FileState::TooBig;
            return result;
        }
        // Doubles up to one byte past the cap: with a cap of 100 and a reported size of 10, the
        // buffer goes 11, 22, 44, 88, 101, and filling all 101 proves the file too big.
        bytes.resize(std::min<qsizetype>(bytes.size() * 2, qsizetype(maxBytes) + 1));
    }
    bytes.truncate(got);
    result.state = FileState::Read;
    result.bytes = std::move(bytes);
    return result;
}

} // namespace kelmora
