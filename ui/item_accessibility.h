// What the window's items tell a screen reader beyond QML's `Accessible`.
// Every accessible item of the window is answered here, so these rules hold
// for every control at once:
//  - an item offers the actions it answers and no other, each once: those
//    its QML handles (`Accessible.onPressAction`, `onToggleAction`, ...),
//    the focus move while it takes the focus, what Qt does itself (a
//    value's steps), and the press of a Controls button (a menu's entry),
//    which does what a click does. Qt Quick offers a press and a toggle by
//    the role alone, whether or not the item does anything with them,
//    offers no press for a menu's entry at all, and lists a handled action
//    a second time;
//  - an item is focusable only while it takes the focus (by Tab, or as an
//    editable text): Qt Quick calls every text, button and check box
//    focusable by its role alone;
//  - an item is marked disabled while Qt Quick's item is disabled (or a
//    MouseArea's own `enabled` is false), or while
//    the bool property `accessible_enabled` it declares is false; a
//    disabled item offers no action and is not focusable.
// And what Qt 6.4's QML cannot say, which an item asks for by what it
// declares in QML:
//  - a bool property `accessible_expanded`: the item is expandable, and
//    expanded (else collapsed) while the property is true;
//  - the functions `accessible_set_text(text: string)` and
//    `accessible_set_selection(anchor: int, cursor: int)`: the item's text
//    can be set, edited and selected, each through these functions (an
//    insertion, deletion or replacement sets the whole text it gives).
// Everything else is Qt Quick's own answer. UI thread only.
#pragma once

namespace marlpdf::ui {

// Puts these answers before Qt Quick's. Call it once Qt Quick's module is
// loaded and before the items that need them are made; calling it again
// keeps them first.
void install_item_accessibility();

}  // namespace marlpdf::ui
