#pragma once

class QMenu;

// Object names that mark context-menu items which search the web or share; menu builders give such items
// these names so that Lock can take them out.
inline constexpr char kSearchWebMenuItem[] = "searchWeb";
inline constexpr char kShareMenuItem[] = "share";

// While Lock holds, removes the search-the-web and share items and then every separator left first, last
// or directly after another separator. Outside Lock the menu is left exactly as it is.
void trimContextMenu(QMenu* menu);
// The same, with the lock state given (the operation above asks AppState).
void trimContextMenu(QMenu* menu, bool locked);
