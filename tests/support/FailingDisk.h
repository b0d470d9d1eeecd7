#pragma once

// A disk that fails on demand: an SQLite file layer over the default one, made the default while it
// lives, whose writes fail with the system error given (EROFS, EIO, ENOSPC) as the kernel would report
// it. Connections opened while it lives use it. One at a time.
namespace QuillmereTest {

class FailingDisk {
public:
    FailingDisk();
    ~FailingDisk();
    FailingDisk(const FailingDisk&) = delete;
    FailingDisk& operator=(const FailingDisk&) = delete;

    // 0 writes normally.
    void failWritesWith(int systemError);
};

} // namespace QuillmereTest
