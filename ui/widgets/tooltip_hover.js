// The tooltip triggers the pointer is over, one list for every window of
// the program: a control inside another's (a chip's cross, a button on the
// dock) shows its own tip, and the outer control's tip waits until the
// pointer has left the inner one. So one tip shows at a time.
.pragma library

let hovered = [];

function holds(outer_control, inner_control) {
    for (let item = inner_control; item; item = item.parent) {
        if (item === outer_control)
            return true;
    }
    return false;
}

function enter(trigger) {
    if (hovered.indexOf(trigger) < 0)
        hovered.push(trigger);
}

function leave(trigger) {
    hovered = hovered.filter(t => t !== trigger);
}

// A hovered trigger over a control inside this trigger's control.
function covered(trigger) {
    const control = trigger.parent;
    return hovered.some(t => t !== trigger && t.parent !== control && holds(control, t.parent));
}

// The hovered triggers whose controls hold this trigger's control.
function outer(trigger) {
    const control = trigger.parent;
    return hovered.filter(t => t !== trigger && t.parent !== control && holds(t.parent, control));
}
