// One matching page inside a result card: the page pill, then the heading
// line (while `heading` is set), the highlighted snippet and the line of
// missing words (while `missing` is set); an unset line takes no room. The row is selected while the
// active viewer side shows its file and page; its accent bar then grows to
// the row's height less 20 px with a slight overshoot.
// Actions, all through the window's callbacks: a click (or Space / Return
// while the row has focus) opens the page in the built-in viewer
// (open_page_hit, then `opened`); a double-click opens it once more for its
// second click and then in the external viewer (open_file_in_viewer); the
// right-click menu offers "Open in viewer", "Pin page" and "Search in this
// PDF".
import QtQuick
import MarlPdf.Ui
import QtQuick.Controls as QQC

Rectangle {
    id: root

    required property int index
    required property string badge
    required property string heading
    required property string missing
    required property string page_range
    required property string chrome
    required property string path
    required property string snippet
    required property string snippet_dark
    required property string snippet_light
    required property int file_id
    required property int page

    // The viewer side whose page marks the row as selected.
    property ViewerSideView active_side: null
    // The search is limited to this row's PDF already: "Search in this PDF"
    // would change nothing.
    property bool scoped: false

    // The page was opened in the built-in viewer.
    signal opened

    // The ids compared are both of the current index: a side that waits for
    // its file's id takes it from the results that list the file, so this row
    // is marked while the side shows its page.
    readonly property bool selected: root.active_side !== null && root.active_side.file_id === root.file_id && root.active_side.page === root.page
    readonly property string row_label: "Page " + root.page + ": " + (root.heading !== "" ? root.heading + ". " : "") + root.snippet
    readonly property bool hovered: pointer.containsMouse
    // The row menu while it is open, else null.
    readonly property QQC.Menu menu: d.menu
    readonly property Item accent_bar: accent_bar
    readonly property Text snippet_text: snippet_text

    implicitHeight: Math.max(content.implicitHeight, 20) + 13
    radius: 10
    color: root.selected ? Theme.surface : root.hovered ? Theme.hover : Qt.rgba(Theme.hover.r, Theme.hover.g, Theme.hover.b, 0)
    border.width: focus_scope.activeFocus ? 1.5 : 0
    border.color: Theme.accent
    Accessible.role: Accessible.ListItem
    Accessible.name: root.row_label
    Accessible.selected: root.selected
    Accessible.onPressAction: d.activate()

    Behavior on color {
        ColorAnimation {
            duration: 140
        }
    }

    QtObject {
        id: d

        property QQC.Menu menu: null

        function activate() {
            AppWindowApi.open_page_hit(root.file_id, root.page);
            root.opened();
        }
        function open_in_viewer() {
            AppWindowApi.open_file_in_viewer(root.path, root.page);
        }
    }

    KeyScope {
        id: focus_scope

        objectName: "focus_scope"
        height: root.height
        onActivated: d.activate()
    }

    Rectangle {
        id: accent_bar

        objectName: "accent_bar"
        width: 3
        height: root.selected ? root.height - 20 : 0
        y: (root.height - height) / 2
        radius: 2
        color: Theme.accent

        Behavior on height {
            NumberAnimation {
                duration: 260
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.34, 1.56, 0.64, 1, 1, 1]
            }
        }
    }

    Rectangle {
        objectName: "page_pill"
        x: 8 + 4
        y: 6 + 1
        width: pill_text.implicitWidth + 12
        height: 19
        radius: 6
        color: root.selected ? Theme.accent : root.hovered ? Theme.surface : Theme.hover

        Behavior on color {
            ColorAnimation {
                duration: 160
            }
        }

        Text {
            id: pill_text

            objectName: "pill_text"
            anchors.centerIn: parent
            text: root.page
            textFormat: Text.PlainText
            font.family: Theme.family
            font.pointSize: 11.5 * 0.75
            font.weight: Font.DemiBold
            color: root.selected ? (Theme.dark ? "#0a1917" : "#ffffff") : Theme.muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Column {
        id: content

        objectName: "content"
        x: 58
        y: 6
        width: Math.max(root.width - 70, 0)
        spacing: 1

        PageLine {
            objectName: "heading_line"
            width: parent.width
            height: implicitHeight
            visible: root.heading !== ""
            badge: root.badge
            heading: root.heading
            chrome: root.chrome
            page_range: root.page_range
        }

        Text {
            id: snippet_text

            objectName: "snippet"
            width: parent.width
            text: Theme.dark ? root.snippet_dark : root.snippet_light
            textFormat: Text.StyledText
            // Lines break between words only; the lines past the limit are
            // left out, with no ellipsis. A word wider than the line runs on
            // to the snippet's edge, where it is cut.
            wrapMode: Text.WordWrap
            maximumLineCount: root.heading !== "" ? 1 : 2
            clip: true
            font.family: Theme.family
            font.pointSize: (root.heading !== "" ? 12.5 : 13.5) * 0.75
            color: root.selected ? Theme.text : Theme.icon
        }

        Text {
            objectName: "missing_line"
            width: parent.width
            visible: root.missing !== ""
            text: root.missing
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            font.family: Theme.family
            font.pointSize: 11.5 * 0.75
            color: Theme.muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    MouseArea {
        id: pointer

        objectName: "pointer"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton) {
                if (d.menu)
                    d.menu.close();
                d.menu = menu_component.createObject(root) as QQC.Menu;
                d.menu.popup(root, mouse.x, mouse.y);
            } else {
                d.activate();
            }
        }
        onDoubleClicked: mouse => {
            if (mouse.button !== Qt.LeftButton)
                return;
            d.activate();
            d.open_in_viewer();
        }
    }

    // The linter cannot follow this file's ids into a delegate or Component.

    // qmllint disable unqualified
    Component {
        id: menu_component

        PopupMenu {
            id: menu

            objectName: "row_menu"
            onClosed: {
                if (d.menu === menu)
                    d.menu = null;
                menu.destroy();
            }

            QQC.MenuItem {
                text: "Open in viewer"
                onTriggered: d.open_in_viewer()
            }
            QQC.MenuItem {
                text: "Pin page"
                onTriggered: AppWindowApi.pin_from_menu(root.file_id, root.page)
            }
            QQC.MenuItem {
                text: "Search in this PDF"
                enabled: !root.scoped
                onTriggered: AppWindowApi.search_in_hit_pdf(root.file_id)
            }
        }
    }
}
