#pragma once

#include <QString>

namespace QuillmereTest {

// A small tmpfs mounted on a folder for as long as the object lives (root only; mount(8) refuses
// otherwise). Fills up to make a full disk, or turns read-only.
class TmpfsMount {
public:
    // Mounts a tmpfs of sizeKiB on folder (created when missing). On failure, reason() says why.
    TmpfsMount(const QString& folder, int sizeKiB);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool isMounted() const { return m_mounted; }
    QString reason() const { return m_reason; }
    QString folder() const { return m_folder; }

    // Writes a filler file until the file system has no space left; returns whether it is full.
    bool fill();
    // Removes the filler again.
    void makeRoom();
    // Remounts read-only (true) or writable.
    bool setReadOnly(bool readOnly);

private:
    QString m_folder;
    QString m_reason;
    bool m_mounted = false;
};

} // namespace QuillmereTest
