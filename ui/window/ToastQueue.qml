// The window's messages, one at a time, each long enough to read. `post`
// takes every message the controller raises (toast_text with its serial);
// `text` is the message shown and `shown` whether the bubble is up.
// - Nothing shown: the message shows at once, for `hide_after` ms.
// - A message equal to the one shown, or to the last one waiting, changes
//   nothing: a message posted at every refresh neither restarts the wait
//   nor holds the bubble up for good.
// - Another message waits until the one shown has been up `read_time` ms,
//   then replaces it with a wait of its own. At most `max_waiting` wait; a
//   newer one pushes out the oldest waiting, so every message goes within
//   (max_waiting + 1) × hide_after ms.
// - A message that was posted again while it showed (or as it went) rests
//   `rest_time` ms after it goes at the end of its wait: the same message
//   again meanwhile is dropped, so one that comes at every refresh lets the
//   bubble go down for a while instead of bringing it straight back. One
//   that came once shows again at once when it is posted again after it
//   went (the user asked again). Another message shows at once.
// - An empty message clears everything at once.
import QtQuick

QtObject {
    id: root

    property string text: ""
    property bool shown: false
    property int read_time: 1500
    property int hide_after: 4500
    property int max_waiting: 3
    property int rest_time: read_time
    // The messages that wait for the one shown, oldest first.
    property var waiting: []
    // Whether the message shown was posted again while it showed.
    property bool reposted: false
    // True while the bubble goes at the end of its wait.
    property bool going: false

    readonly property Timer read_timer: Timer {
        interval: root.read_time
        onTriggered: root.show_next()
    }
    readonly property Timer hide_timer: Timer {
        interval: root.hide_after
        onTriggered: {
            if (root.waiting.length > 0) {
                root.show_next();
            } else {
                root.going = true;
                root.shown = false;
                root.going = false;
                if (root.reposted)
                    root.rest_timer.restart();
            }
        }
    }
    // Runs while the message that went last rests.
    readonly property Timer rest_timer: Timer {
        interval: root.rest_time
    }

    function post(message: string) {
        if (message === "") {
            clear();
            return;
        }
        if (!shown) {
            if (going && message === text)
                reposted = true;
            if ((going || rest_timer.running) && message === text)
                return;
            waiting = [];
            show(message);
            return;
        }
        if (message === text)
            reposted = true;
        const last = waiting.length > 0 ? waiting[waiting.length - 1] : text;
        if (message === last)
            return;
        const next = waiting.concat([message]);
        waiting = next.slice(Math.max(0, next.length - max_waiting));
        if (!read_timer.running)
            show_next();
    }

    function clear() {
        read_timer.stop();
        hide_timer.stop();
        rest_timer.stop();
        waiting = [];
        reposted = false;
        shown = false;
        text = "";
    }

    function show(message: string) {
        rest_timer.stop();
        reposted = false;
        text = message;
        shown = true;
        read_timer.restart();
        hide_timer.restart();
    }

    function show_next() {
        if (waiting.length === 0)
            return;
        const next = waiting[0];
        waiting = waiting.slice(1);
        show(next);
    }

    // Hidden from outside (the window's toast_visible set false): nothing
    // waits to come back with the next message.
    onShownChanged: {
        if (shown)
            return;
        read_timer.stop();
        hide_timer.stop();
        waiting = [];
    }
}
