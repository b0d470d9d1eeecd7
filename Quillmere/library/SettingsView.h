#pragma once

#include <QWidget>

// The Settings window's content: study, translation and data preferences.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(QWidget* parent = nullptr);
};
