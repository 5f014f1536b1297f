// One folder the first-run card offers: its name, its full path wrapped
// under it (no height and no gap when empty) and a switch 13 px from the
// top. Only the switch takes the pointer. The row never changes its own
// state: the switch asks for the opposite of `folder.checked` through
// `toggled`, which goes on to the window's toggle_candidate_folder, and the
// row shows whatever the model then holds. Later rows start with a divider.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    // {label, path, checked} of the row's model entry.
    property var folder: ({
            "label": "",
            "path": "",
            "checked": false
        })
    required property int index

    signal toggled(bool on)

    readonly property alias switch_control: switch_control
    readonly property alias label_line: label_line
    readonly property alias path_line: path_line
    readonly property bool has_divider: divider.active
    // The keyboard's focus on its switch brings the whole row into view.
    readonly property bool scroll_whole_into_view: true

    implicitWidth: 544
    implicitHeight: d.top + d.content_height

    onToggled: on => AppWindowApi.toggle_candidate_folder(root.index, on)

    QtObject {
        id: d

        readonly property bool has_path: (root.folder.path ?? "") !== ""
        readonly property real top: root.index > 0 ? 1 : 0
        readonly property real text_height: label_line.implicitHeight + (has_path ? 3 + path_line.implicitHeight : 0)
        readonly property real content_height: Math.max(56, 13 + text_height + 13)
    }

    Loader {
        id: divider

        objectName: "divider"
        width: root.width
        active: root.index > 0
        sourceComponent: Divider {
        }
    }
    Item {
        objectName: "text_column"
        x: 14
        y: d.top + 13 + (d.content_height - 26 - d.text_height) / 2
        width: root.width - 78
        height: d.text_height

        Text {
            id: label_line

            objectName: "label"
            width: parent.width
            text: root.folder.label ?? ""
            textFormat: Text.PlainText
            font.family: Theme.family
            font.pointSize: 13.5 * 0.75
            font.weight: Font.Medium
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            id: path_line

            objectName: "path"
            y: label_line.implicitHeight + (d.has_path ? 3 : 0)
            width: parent.width
            height: d.has_path ? implicitHeight : 0
            text: root.folder.path ?? ""
            textFormat: Text.PlainText
            // A path is mostly one long word: it wraps between words where
            // it can and anywhere else where it must.
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            font.family: Theme.family
            font.pixelSize: 12
            color: Theme.muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    OnboardingSwitch {
        id: switch_control

        objectName: "switch"
        x: root.width - 12 - width
        y: d.top + 13
        checked: root.folder.checked === true
        accessible_name: root.folder.label ?? ""
        onToggled: on => root.toggled(on)
    }
}
