/*
 * Builds the window once, in the constructor: both pages are created under the tab widget, so Qt's
 * parent ownership deletes them with the window, and the members are plain pointers for the
 * accessors to hand out. The order of the addTab calls is the order of the tabs.
 */
#include "library/SettingsView.h"

#include "app/Formatters.h"
#include "app/Icons.h"
#include "library/GeneralSettings.h"
#include "library/WhitelistSettings.h"

#include <QTabWidget>
#include <QVBoxLayout>

SettingsView::SettingsView(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Settings"));
    setObjectName(QStringLiteral("settings"));
    applyAccentTint(this);
    setFixedSize(fixedWidth, fixedHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_tabs = new QTabWidget(this);
    m_general = new GeneralSettings(m_tabs);
    m_whitelists = new WhitelistSettings(m_tabs);
    m_tabs->addTab(m_general, symbolIcon(QStringLiteral("gearshape")), QStringLiteral("General"));
    m_tabs->addTab(m_whitelists, symbolIcon(QStringLiteral("shield.lefthalf.filled")),
                   QStringLiteral("Whitelists"));
    layout->addWidget(m_tabs);
}
