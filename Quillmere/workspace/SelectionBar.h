#pragma once

#include "app/ViewerBridge.h"

#include <QPointer>
#include <QWidget>

class QPushButton;
class QShortcut;
class QFrame;

// The floating bar of actions on the viewer's selection: the three highlight categories, Lookup Later
// and Translate. Its shortcuts (Ctrl+Alt+1/2/3, Ctrl+Alt+Shift+L) act only while the bar is on screen.
class SelectionBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int lookupMaxCharacters = 300;

    SelectionBar(ViewerBridge* bridge, QWidget* parent);

    struct CategoryStyle {
        HighlightCategory category;
        QString shortLabel;
        QString longName;
        QColor dot;
    };
    static const QList<CategoryStyle>& categories();

    // Selected text with every line break as one space, trimmed, cut to 300 characters.
    static QString lookupText(const QString& selection);
    void lookupLater();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    bool isActing() const;
    void setShortcutsEnabled(bool enabled);

    QPointer<ViewerBridge> m_bridge;
    QList<QPushButton*> m_categoryButtons;
    QFrame* m_divider;
    QList<QShortcut*> m_shortcuts;
};
