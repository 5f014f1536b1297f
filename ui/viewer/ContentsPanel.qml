// The contents overlay of a viewer side: a dark card with a filter field, a
// close button and the list of the side's outline rows. The rows, the
// filter text and the open flag live in the side record, the highlighted
// row in the pane; the panel shows them and answers through `pane`. Every
// edit of the filter is written into the record and sent to the pane (whose
// owner replaces the rows before the call returns), then the first row is
// highlighted at the top. Escape, Up, Down and Return/Enter are seen before
// the focused child: Escape closes, the arrows move the highlight, Enter
// opens the highlighted row's page (row 0's when the highlight is past the
// rows) and closes. A click outside the card closes the panel. Only rows in
// view exist. Fixed colours in both themes except the filter field's.
import QtQuick
import QtQuick.Controls as QQC
import MarlPdf.Ui

Item {
    id: root

    // The ViewerPane of the side.
    property var pane: null

    readonly property var side: pane ? pane.side : null
    readonly property var rows: side ? side.outline_rows : null
    readonly property int row_count: rows ? rows.count : 0
    readonly property real margin: pane && pane.compact ? 12 : 16
    readonly property real card_width: Math.min(width - 2 * margin, 420)
    readonly property real card_height: Math.min(row_count * 30 + 52, height - 140)
    // What the pane reaches on opening: the list to scroll, the field to
    // focus.
    readonly property ListView list: list_view
    readonly property TextField filter_field: filter
    readonly property Item card: card_item
    // The list's height once its rows are shown.
    readonly property real list_height: card_height - 52
    // Whether show_rows has run.
    property bool rows_shown: false

    function close() {
        if (pane)
            pane.hide_contents();
    }

    // The page of row `i` (ListModel rows and the C++ row models alike).
    function page_of(i) {
        return typeof rows.value === "function" ? rows.value(i, "page") : rows.get(i).page;
    }

    // Gives the list its height. Until then it is 0 px high and makes no
    // rows, so that the pane can first scroll it to the side's row: shown
    // at once, it would make the top rows too. The pane calls this once,
    // when the panel opens.
    function show_rows() {
        rows_shown = true;
    }

    // Scrolls the list so that row `index` is wholly in view.
    function scroll_rows(index) {
        const h = list_view.height;
        let o = -list_view.contentY;
        if (o + 30 * index < 0)
            o = -30 * index;
        else if (o + 30 * (index + 1) > h)
            o = h - 30 * (index + 1);
        list_view.contentY = -o;
    }

    function filter_edited(text) {
        if (!pane)
            return;
        pane.write_side_field("contents_filter", text);
        pane.contents_filter_changed(text);
        if (!pane)
            return;
        pane.contents_highlight = 0;
        list_view.contentY = 0;
    }

    // One key of the panel; returns whether it was taken.
    function on_key(key) {
        if (!pane)
            return false;
        const n = row_count, k = pane.contents_highlight;
        switch (key) {
        case Qt.Key_Escape:
            close();
            return true;
        case Qt.Key_Down:
            pane.contents_highlight = Math.max(Math.min(k + 1, n - 1), 0);
            scroll_rows(pane.contents_highlight);
            return true;
        case Qt.Key_Up:
            pane.contents_highlight = Math.max(k - 1, 0);
            scroll_rows(pane.contents_highlight);
            return true;
        case Qt.Key_Return:
        case Qt.Key_Enter:
            if (n > 0) {
                pane.go_to_page(page_of(k < n ? k : 0));
                close();
            }
            return true;
        }
        return false;
    }

    objectName: "contents_panel"
    width: pane ? pane.pane_width : 0
    height: pane ? pane.pane_height : 0

    MouseArea {
        objectName: "outside_catcher"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onClicked: root.close()
    }
    // The shadow: the pre-blurred bubble slices, 12 px down. The slices'
    // middle is one flat shade, so it is drawn as a plain fill, and the
    // stretched slices only along the rim: stretching an image costs the
    // software rasteriser far more per pixel than a fill, and the middle is
    // most of the card's area.
    component ShadowRim: Item {
        id: rim

        // The whole shadow's box; the rim shows its own part of it.
        required property Item frame

        clip: true

        BorderImage {
            x: -rim.x
            y: -rim.y
            width: rim.frame.width
            height: rim.frame.height
            border.left: 36
            border.right: 36
            border.top: 36
            border.bottom: 36
            source: "../images/bubble-shadow-dark.png"
        }
    }
    Item {
        id: shadow

        x: card_item.x - 36
        y: card_item.y - 36 + 12
        width: card_item.width + 72
        height: card_item.height + 72
        opacity: 0x80 / 0xb3

        Rectangle {
            x: 36
            y: 36
            width: shadow.width - 72
            height: shadow.height - 72
            // The slices' middle pixel.
            color: Qt.rgba(0, 0, 0, 82 / 255)
        }
        ShadowRim {
            frame: shadow
            width: shadow.width
            height: 36
        }
        ShadowRim {
            frame: shadow
            y: shadow.height - 36
            width: shadow.width
            height: 36
        }
        ShadowRim {
            frame: shadow
            y: 36
            width: 36
            height: shadow.height - 72
        }
        ShadowRim {
            frame: shadow
            x: shadow.width - 36
            y: 36
            width: 36
            height: shadow.height - 72
        }
    }
    Rectangle {
        id: card_item

        objectName: "card"
        x: root.margin
        y: 58
        width: root.card_width
        height: root.card_height
        radius: 14
        color: "#c40a1214"
        border.width: 1
        border.color: "#14ffffff"

        MouseArea {
            objectName: "card_touch_area"
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
        FocusScope {
            id: scope

            anchors.fill: parent
            Keys.onPressed: event => event.accepted = root.on_key(event.key)

            TextField {
                id: filter

                objectName: "filter_field"
                x: 10
                y: 5
                width: root.card_width - 60
                height: 34
                focus: true
                placeholder: "Filter contents"
                accessible_label: "Filter contents"
                text: root.side ? root.side.contents_filter : ""
                key_targets: [scope]
                onEdited: text => root.filter_edited(text)
            }
            Rectangle {
                id: close_button

                objectName: "close_button"
                x: root.card_width - 40
                y: 7
                width: 30
                height: 30
                radius: 8.4
                color: close_touch.containsMouse ? "#17ffffff" : "#00ffffff"
                border.color: "#8fe3d1"
                border.width: close_keys.activeFocus ? 2 : 0
                Accessible.role: Accessible.Button
                Accessible.name: "Close contents"
                Accessible.checkable: false
                Accessible.checked: false
                Accessible.onPressAction: root.close()

                Behavior on color  {
                    ColorAnimation {
                        duration: 140
                    }
                }

                MouseArea {
                    id: close_touch

                    objectName: "close_touch_area"
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: root.close()
                }
                // Space closes; Return and Enter are the panel's (they open
                // the highlighted row), so they pass on.
                Item {
                    id: close_keys

                    objectName: "close_key_scope"
                    width: 0
                    height: 30
                    activeFocusOnTab: true
                    Keys.onPressed: event => {
                        event.accepted = event.key === Qt.Key_Space;
                        if (event.accepted)
                            root.close();
                    }
                }
                Icon {
                    x: 7.5
                    y: 7.5
                    kind: Icon.Close
                    size: 15
                    color: close_touch.containsMouse ? "#ffffff" : "#b8cbc7"
                    scale: close_touch.pressed ? 0.9 : 1

                    Behavior on scale  {
                        NumberAnimation {
                            duration: 120
                            easing.type: Easing.Bezier
                            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                        }
                    }
                }
                TooltipTrigger {
                    objectName: "close_tooltip"
                    text: "Close contents"
                    always_light: true
                }
            }
            ListView {
                id: list_view

                objectName: "contents_list"
                y: 44
                width: root.card_width
                height: root.rows_shown ? root.list_height : 0
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                // Rows scrolled out of view are kept and filled with the rows
                // scrolled in: the scroll to the side's row on opening and
                // every filter edit reuse them instead of making new ones.
                reuseItems: true
                model: root.rows
                Accessible.role: Accessible.List
                QQC.ScrollBar.vertical: QQC.ScrollBar {
                }

                // qmllint disable unqualified
                delegate: ContentsEntry {
                    width: list_view.width
                    pane: root.pane
                }
                // qmllint enable unqualified
            }
        }
    }
}
