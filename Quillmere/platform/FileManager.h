#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

// Showing a file or folder in the desktop's file manager.
class FileManager {
public:
    virtual ~FileManager() = default;
    // Shows path selected in its folder. Returns whether something was asked to open.
    virtual bool reveal(const QString& path) = 0;
};

// The process-wide file manager: the desktop's, or the one installed for a test.
FileManager& fileManager();
// Replaces what fileManager() returns (not owned); nullptr restores the desktop's.
void setFileManagerForTesting(FileManager* manager);
// fileManager().reveal(path)
bool revealInFileManager(const QString& path);

// org.freedesktop.FileManager1.ShowItems on the session bus when a file manager is there (running or
// startable); otherwise, or when the call fails, the folder is opened with the desktop's handler: the
// containing folder of a file, a folder itself.
class DesktopFileManager : public QObject, public FileManager {
    Q_OBJECT
public:
    explicit DesktopFileManager(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);
    bool reveal(const QString& path) override;

    static constexpr int callTimeoutMs = 5000;

private:
    bool fileManagerAvailable() const;
    QDBusConnection m_bus;
};

// Records what it was asked to reveal and answers `answer`.
class FakeFileManager : public FileManager {
public:
    bool reveal(const QString& path) override {
        revealed.append(path);
        return answer;
    }
    QStringList revealed;
    bool answer = true;
};
