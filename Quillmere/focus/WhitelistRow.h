#pragma once

#include <QWidget>

#include <functional>

class WhitelistPreset;

// One row of the start-focus popover's whitelist: the selection mark, the preset's name with its caption,
// and the icons of its first six applications. nullptr stands for "Quillmere only".
class WhitelistRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxIcons = 6;

    WhitelistRow(WhitelistPreset* preset, bool selected, std::function<void()> onClick,
                 QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    QString title() const { return m_title; }
    QString caption() const { return m_caption; }
    int iconCount() const { return m_icons; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onClick;
    bool m_selected;
    QString m_title, m_caption;
    int m_icons = 0;
};
