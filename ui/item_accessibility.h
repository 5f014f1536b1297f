// What the window's items tell a screen reader beyond QML's `Accessible`:
// Qt 6.4's QML cannot say that a button folds something open, nor take a
// set-text or set-selection from the accessibility bus, nor take back the
// actions Qt offers by an item's role. An item asks for these by what it
// declares in QML:
//  - a bool property `accessible_expanded`: the item is expandable, and
//    expanded (else collapsed) while the property is true;
//  - the functions `accessible_set_text(text: string)` and
//    `accessible_set_selection(anchor: int, cursor: int)`: the item's text
//    can be set, edited and selected, each through these functions (an
//    insertion, deletion or replacement sets the whole text it gives);
//  - a bool property `accessible_no_actions`: while it is true the item
//    offers no action (a button whose press does nothing,
//    a switch that the pointer and the keys work).
// Everything else is Qt Quick's own answer. UI thread only.
#pragma once

namespace marlpdf::ui {

// Puts these answers before Qt Quick's. Call it once Qt Quick's module is
// loaded and before the items that need them are made; calling it again
// keeps them first.
void install_item_accessibility();

}  // namespace marlpdf::ui
