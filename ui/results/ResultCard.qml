// One matching PDF in the result list: a 54 px header (title over folder
// line, the OCR badge while the top page was read by OCR, the "Search in
// this PDF" button, the page count and a chevron) over the card's page hits
// while the card is not folded. The card shows only its model row and
// reports every action through the window's callbacks: a header click folds
// or unfolds (toggle_file_locations), the button scopes the search to the
// PDF (search_in_hit_pdf), a right click on the header opens the card menu,
// whose file entries read row 0 of `pages` when chosen.
import QtQuick
import MarlPdf.Ui
import QtQuick.Controls as QQC
import QtQuick.Layouts

Item {
    id: root

    required property int index
    required property string title
    required property string subtitle
    required property var pages
    required property int file_id
    required property int page_count
    required property int hidden_pages
    required property bool collapsed

    // The viewer side whose page marks a page row as selected.
    property ViewerSideView active_side: null

    // A page row was opened in the built-in viewer.
    signal page_opened

    // The ids compared are both of the current index: the controller gives a
    // scope taken from a side that waits for its file's id that id as soon as
    // a search finds the file, and a card only comes from such a search.
    readonly property bool is_scoped: AppWindowApi.scope_kind === 1 && AppWindowApi.scope_file_id === root.file_id
    readonly property string page_count_text: root.page_count + (root.page_count === 1 ? " page" : " pages")
    readonly property bool first_page_from_ocr: {
        d.pages_revision;
        return root.pages !== null && root.pages !== undefined && root.pages.count > 0 && root.pages.value(0, "from_ocr") === true;
    }
    // The card menu while it is open, else null.
    readonly property QQC.Menu menu: d.menu
    readonly property Item header: header
    readonly property Item search_button: search_button

    implicitHeight: 54 + (hits.item ? (hits.item as PageHitList).implicitHeight : 0)

    QtObject {
        id: d

        // Bumped on every change of the page rows, so that what row 0 says
        // is read again.
        property int pages_revision: 0
        // The open card menu; built anew for every opening.
        property QQC.Menu menu: null
        // The list keeps the card for another row: the new row's values
        // arrive without animation, as on a card created for the row.
        property bool pooled: false

        // "Search in this PDF": only while the search is not limited to it
        // already (then it would change nothing).
        function search_in_pdf() {
            if (!root.is_scoped)
                AppWindowApi.search_in_hit_pdf(root.file_id);
        }

        // Whether the search is limited to the folder that holds this PDF:
        // the scope's folder is the parent of row 0's path (both in the
        // form the window hands paths back), as "Search in this folder"
        // would make it.
        function folder_is_scope(): bool {
            if (AppWindowApi.scope_kind !== 2 || AppWindowApi.scope_folder_path === "")
                return false;
            const path = String(d.first_page("path", ""));
            const cut = path.lastIndexOf("/");
            if (cut < 0)
                return false;
            return (cut === 0 ? "/" : path.substring(0, cut)) === AppWindowApi.scope_folder_path;
        }

        // Row 0's value of `role`, or `fallback` without a row 0.
        function first_page(role: string, fallback: var): var {
            return root.pages && root.pages.count > 0 ? root.pages.value(0, role) : fallback;
        }
    }

    ListView.onPooled: {
        d.pooled = true;
        // The menu belongs to the row that left.
        if (d.menu)
            d.menu.close();
    }
    ListView.onReused: d.pooled = false

    Connections {
        target: root.pages
        ignoreUnknownSignals: true

        function onDataChanged() {
            d.pages_revision++;
        }
        function onRowsInserted() {
            d.pages_revision++;
        }
        function onRowsRemoved() {
            d.pages_revision++;
        }
        function onModelReset() {
            d.pages_revision++;
        }
    }

    Rectangle {
        id: header

        objectName: "header"
        width: root.width
        height: 54
        radius: 10
        color: header_pointer.containsMouse ? Theme.hover : Qt.rgba(Theme.hover.r, Theme.hover.g, Theme.hover.b, 0)
        // A screen reader reads that the header folds the pages open; the
        // pointer alone folds it (it answers no press), so a reader is
        // offered none.
        readonly property bool accessible_expanded: !root.collapsed

        Accessible.role: Accessible.Button
        Accessible.name: root.title

        Behavior on color {
            enabled: !d.pooled

            ColorAnimation {
                duration: 140
            }
        }

        MouseArea {
            id: header_pointer

            objectName: "header_pointer"
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: mouse => {
                if (mouse.button === Qt.RightButton) {
                    if (d.menu)
                        d.menu.close();
                    d.menu = menu_component.createObject(root) as QQC.Menu;
                    d.menu.popup(header, mouse.x, mouse.y);
                } else {
                    AppWindowApi.toggle_file_locations(root.file_id);
                }
            }
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 10
            spacing: 10

            Column {
                objectName: "title_column"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.preferredWidth: Math.max(title_text.implicitWidth, subtitle_text.implicitWidth)
                Layout.alignment: Qt.AlignVCenter
                spacing: 2

                Text {
                    id: title_text

                    objectName: "title"
                    width: parent.width
                    text: root.title
                    textFormat: Text.PlainText
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    font.family: Theme.family
                    font.pointSize: 13.5 * 0.75
                    font.weight: Font.DemiBold
                    color: Theme.text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    id: subtitle_text

                    objectName: "subtitle"
                    width: parent.width
                    text: root.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    font.family: Theme.family
                    font.pixelSize: 12
                    color: Theme.muted
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            OcrBadge {
                objectName: "ocr_badge"
                visible: root.first_page_from_ocr
                Layout.preferredWidth: implicitWidth
                Layout.minimumWidth: implicitWidth
                Layout.maximumWidth: implicitWidth
                Layout.preferredHeight: 19
                Layout.alignment: Qt.AlignVCenter
            }

            Rectangle {
                id: search_button

                objectName: "search_button"
                Layout.preferredWidth: 28
                Layout.minimumWidth: 28
                Layout.maximumWidth: 28
                Layout.preferredHeight: 28
                Layout.alignment: Qt.AlignVCenter
                radius: 7.84
                color: search_pointer.containsMouse ? Theme.hover : Qt.rgba(Theme.hover.r, Theme.hover.g, Theme.hover.b, 0)
                border.width: search_focus.activeFocus ? 2 : 0
                border.color: Theme.accent
                Accessible.role: Accessible.Button
                Accessible.name: "Search in this PDF"
                Accessible.checkable: root.is_scoped
                Accessible.checked: root.is_scoped
                Accessible.onPressAction: d.search_in_pdf()
                // While the search is already limited to this PDF a press
                // would change nothing: the button is on, and offers none.
                readonly property bool accessible_enabled: !root.is_scoped

                Behavior on color {
                    ColorAnimation {
                        duration: 140
                    }
                }

                MouseArea {
                    id: search_pointer

                    objectName: "search_pointer"
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: d.search_in_pdf()
                }

                // By Tab only, as every key scope: the cards are updated in
                // place, so a focus a click left here would pass to the
                // card that takes this place next.
                KeyScope {
                    id: search_focus

                    objectName: "search_focus"
                    height: parent.height
                    onActivated: d.search_in_pdf()
                }

                Icon {
                    objectName: "magnifier"
                    x: 6.5
                    y: 6.5
                    kind: Icon.Search
                    size: 15
                    color: root.is_scoped ? Theme.accent : search_pointer.containsMouse ? Theme.text : Theme.icon
                    transform: Scale {
                        origin.x: 7.5
                        origin.y: 7.5
                        xScale: search_pointer.pressed ? 0.9 : 1
                        yScale: xScale

                        Behavior on xScale {
                            NumberAnimation {
                                duration: 120
                                easing.type: Easing.Bezier
                                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                            }
                        }
                    }
                }

                TooltipTrigger {
                    objectName: "search_tooltip"
                    text: "Search in this PDF"
                }
            }

            Text {
                objectName: "page_count"
                Layout.preferredWidth: implicitWidth
                Layout.minimumWidth: implicitWidth
                Layout.fillHeight: true
                text: root.page_count_text
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
                font.family: Theme.family
                font.pixelSize: 12
                color: Theme.muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Icon {
                objectName: "chevron"
                Layout.preferredWidth: 16
                Layout.minimumWidth: 16
                Layout.maximumWidth: 16
                Layout.preferredHeight: 16
                Layout.alignment: Qt.AlignVCenter
                kind: Icon.ChevronRight
                size: 16
                stroke_width: 2
                color: Theme.muted
                rotation: root.collapsed ? 0 : 90

                Behavior on rotation {
                    enabled: !d.pooled

                    NumberAnimation {
                        duration: 240
                        easing.type: Easing.Bezier
                        easing.bezierCurve: [0.2, 0.8, 0.2, 1, 1, 1]
                    }
                }
            }
        }
    }

    // The linter cannot follow this file's ids into a delegate or Component.

    // qmllint disable unqualified
    Loader {
        id: hits

        objectName: "page_hits"
        y: 54
        width: root.width
        active: !root.collapsed
        sourceComponent: PageHitList {
            pages: root.pages
            file_id: root.file_id
            scoped: root.is_scoped
            hidden_pages: root.hidden_pages
            active_side: root.active_side
            onPage_opened: root.page_opened()
        }
    }

    Component {
        id: menu_component

        PopupMenu {
            id: menu

            objectName: "card_menu"
            onClosed: {
                if (d.menu === menu)
                    d.menu = null;
                menu.destroy();
            }

            QQC.MenuItem {
                text: "Search in this PDF"
                enabled: !root.is_scoped
                onTriggered: AppWindowApi.search_in_hit_pdf(root.file_id)
            }
            QQC.MenuItem {
                text: "Search in this folder"
                // Off while the search is limited to this PDF's folder
                // already: it would change nothing.
                enabled: !d.folder_is_scope()
                onTriggered: AppWindowApi.search_in_hit_folder(root.file_id)
            }
            QQC.MenuSeparator {
            }
            QQC.MenuItem {
                text: "Open in viewer"
                onTriggered: AppWindowApi.open_file_in_viewer(d.first_page("path", ""), d.first_page("page", 0))
            }
            QQC.MenuItem {
                text: "Show in folder"
                onTriggered: AppWindowApi.show_file_in_folder(d.first_page("path", ""))
            }
            QQC.MenuItem {
                text: "Copy file path"
                onTriggered: AppWindowApi.copy_text(d.first_page("path", ""))
            }
        }
    }
}
