#pragma once

#include "model/Enums.h"

#include <QFrame>
#include <QPointer>

class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Resource;
class WhitelistPreset;
class WhitelistRow;

// The popover of Start Focus: the mode, the whitelist preset for Soft Shield (remembered as
// "lastPresetID"), an optional goal, and the start button. A popup frame under its button.
class StartFocusPopover : public QFrame {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 320;

    explicit StartFocusPopover(Resource* resource, QWidget* parent = nullptr);

    // The preset whose id (upper-case UUID text) equals "lastPresetID" exactly; nullptr for
    // "Quillmere only", a stale id or no presets.
    static WhitelistPreset* selectedPreset();
    static QString idText(const WhitelistPreset* preset);
    void select(WhitelistPreset* preset);
    void start();
    void setMode(FocusMode mode);
    FocusMode mode() const { return m_mode; }

    QLineEdit* goalField() const { return m_goal; }
    QPushButton* startButton() const { return m_start; }
    QList<WhitelistRow*> rows() const;
    QWidget* lockBlock() const { return m_lockBlock; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildRows();
    void fitHeight();
    QPointer<Resource> m_resource;
    FocusMode m_mode = FocusMode::softShield;
    QPushButton* m_soft;
    QPushButton* m_lock;
    QWidget* m_lockBlock;
    QWidget* m_whitelist;
    QVBoxLayout* m_rows;
    QLineEdit* m_goal;
    QPushButton* m_start;
};
