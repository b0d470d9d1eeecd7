#pragma once

#include <QWidget>

class QTabWidget;
class GeneralSettings;
class WhitelistSettings;

// The Settings window: the General and Whitelists tabs in a fixed 620 × 520 window, tinted with the
// accent colour.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 620;
    static constexpr int fixedHeight = 520;
    explicit SettingsView(QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    GeneralSettings* general() const { return m_general; }
    WhitelistSettings* whitelists() const { return m_whitelists; }

private:
    QTabWidget* m_tabs;
    GeneralSettings* m_general;
    WhitelistSettings* m_whitelists;
};
