#pragma once

#include <QImage>
#include <QWidget>

// One snip image of the notes, read from the data folder's "Snips" folder when made (no cache): the
// image fitted to the width, at most 260 high, in a rounded frame; "Missing snip" when it cannot be read.
class SnipImage : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxHeight = 260;
    static constexpr qreal cornerRadius = 8;
    static constexpr QSize decodeLimit{1600, 1600};

    explicit SnipImage(const QString& fileName, QWidget* parent = nullptr);
    QString fileName() const { return m_fileName; }
    bool isMissing() const { return m_image.isNull(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF imageRect() const;
    QString m_fileName;
    QImage m_image;
    QSize m_naturalSize;
};
