#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QProgressBar;
class Resource;
class Snip;

// One snip in the Snips tab: its image (decoded off the GUI thread to the card's width once the card
// comes into view), a jump back, the recognised text on demand and a menu to copy, translate, insert into
// the notes or delete. Follows the snip's recognition as it finishes.
class SnipCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxImageHeight = 260;
    static constexpr int placeholderHeight = 140;
    static constexpr int minImageWidth = 200;
    static constexpr int missingImageHeight = 24;

    SnipCard(Snip* snip, Resource* resource, QWidget* parent = nullptr);
    ~SnipCard() override;

    Snip* snip() const { return m_snip; }
    static bool hasText(const Snip* snip);
    // The size the image is decoded to for a card of that width, and the height it is shown at (for an
    // image that cannot be read, the height of its missing-image text).
    static QSize decodedSize(const QSize& imageSize, int cardWidth, qreal dpr);
    static int shownImageHeight(const std::optional<QSize>& imageSize, int cardWidth, qreal dpr);
    // Fixes the image's height from its size read up front, so the card keeps its height when the image
    // arrives or is dropped; a card whose width changes decodes its image again at the new width.
    void setImageLayout(int cardWidth, const std::optional<QSize>& imageSize);
    // Starts decoding the image when it has not been asked for yet.
    void loadImage();
    bool imageRequested() const { return m_requested; }
    bool imageLoaded() const { return m_loaded; }
    // Drops the decoded image of a card far from view; it is decoded again when it comes back.
    void unloadImage();

    // The card's menu, built afresh from the snip as it is now (the caller owns it).
    QMenu* buildMenu(QWidget* parent = nullptr);
    void toggleText();
    bool isTextShown() const { return m_showText; }
    void copyImage();
    void copyText();
    void translateText();
    void insertTextIntoNotes();
    void askToDelete();
    void deleteSnip();

    QToolButton* jumpButton() const { return m_jump; }
    QPushButton* textButton() const { return m_textButton; }
    QWidget* spinner() const { return m_spinner; }
    QLabel* textView() const { return m_textView; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void imageReady();

    QPointer<Snip> m_snip;
    QPointer<Resource> m_resource;
    QString m_fileName;
    bool m_showText = false;
    bool m_requested = false;
    bool m_loaded = false;
    int m_shownHeight = 0;
    int m_cardWidth = 0; // set by setImageLayout
    std::optional<QSize> m_imageSize;
    QFutureWatcher<QImage> m_watcher;
    QLabel* m_imageView;
    QLabel* m_missingIcon;
    QToolButton* m_jump;
    QWidget* m_spinner;
    QPushButton* m_textButton;
    QToolButton* m_menuButton;
    QLabel* m_textView;
};
