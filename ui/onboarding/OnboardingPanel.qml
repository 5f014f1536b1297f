// The first-run card: a tinted backdrop over the whole window that takes
// every pointer event, and a 600 px card centred in it (also past the edges
// of a narrower window), at most 640 px and at least 24 px short of the
// window's top and bottom. It offers the candidate folders, search by
// meaning (while offered), the search profile and update checks, and fires
// `add_folder` and `start_indexing`, which go on to the window's callbacks
// of the same name. The choices are written to AppWindowApi's properties;
// only the folder ticks go through the controller. The window sets
// `entered` right after creating the card: it then fades in and rises
// 10 px. No close button, no Escape.
import QtQuick
import MarlPdf.Ui
import QtQuick.Layouts
import QtQuick.Controls as QQC
import QtQuick.Templates as T

Item {
    id: root

    property bool entered: false

    signal add_folder
    signal start_indexing

    readonly property alias card: holder
    readonly property alias column: column
    readonly property alias folder_list: folder_list
    readonly property alias folder_rows: folder_rows
    readonly property T.ScrollBar folder_bar: folder_list.QQC.ScrollBar.vertical
    readonly property alias profile_control: profile_control
    readonly property alias update_row: update_row
    readonly property alias add_button: add_button
    readonly property alias start_button: start_button

    onAdd_folder: AppWindowApi.add_folder()
    onStart_indexing: AppWindowApi.start_indexing()

    QtObject {
        id: d

        readonly property real card_width: 600
        readonly property real card_height: Math.min(root.height - 48, 640)
        readonly property real cell_width: card_width - 56
    }

    Rectangle {
        objectName: "backdrop"
        anchors.fill: parent
        color: Theme.scrim

        // Nothing under the card reacts to the pointer.
        MouseArea {
            objectName: "blocker"
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: wheel => wheel.accepted = true
        }
    }

    Item {
        id: holder

        objectName: "card"
        x: (root.width - d.card_width) / 2
        y: (root.height - d.card_height) / 2 + (root.entered ? 0 : 10)
        width: d.card_width
        height: d.card_height
        opacity: root.entered ? 1 : 0

        Behavior on y  {
            NumberAnimation {
                duration: 360
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.34, 1.56, 0.64, 1, 1, 1]
            }
        }
        Behavior on opacity  {
            NumberAnimation {
                duration: 240
            }
        }

        SoftShadow {
            anchors.fill: parent
            offset_y: 24
            blur: 60
            radius: 18
            color: Theme.shadow
        }
        Rectangle {
            anchors.fill: parent
            color: Theme.background
            border.width: 1
            border.color: Theme.divider
            radius: 18
        }

        ColumnLayout {
            id: column

            x: 28
            y: 28
            width: d.cell_width
            height: holder.height - 50
            spacing: 14

            Row {
                objectName: "header"
                Layout.preferredHeight: 28
                spacing: 10

                ProductMark {
                    size: 28
                    width: 28
                    height: 28
                }
                Text {
                    height: 28
                    text: "MarlPdf"
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                    font.family: Theme.family_expanded
                    font.pixelSize: 15
                    font.weight: Font.Bold
                    color: Theme.text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Text {
                objectName: "title"
                Layout.fillWidth: true
                text: "Choose where to dig"
                textFormat: Text.PlainText
                font.family: Theme.family_expanded
                font.pixelSize: 26
                font.weight: Font.Bold
                color: Theme.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "introduction"
                Layout.fillWidth: true
                text: "Folders you pick are watched for new PDFs. Text is searchable as soon as a file is read; scanned pages are read by OCR on this device."
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: Theme.family
                font.pointSize: 13.5 * 0.75
                color: Theme.icon
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Rectangle {
                objectName: "folder_box"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 50
                Layout.preferredHeight: 50
                color: Theme.hover
                border.width: 1
                border.color: Theme.divider
                radius: 13

                QQC.ScrollView {
                    id: folder_list

                    objectName: "folder_list"
                    anchors.fill: parent
                    contentWidth: availableWidth
                    QQC.ScrollBar.horizontal.policy: QQC.ScrollBar.AlwaysOff
                    // Shown whenever the rows are taller than the box, not
                    // only while they scroll: the box holds little more than
                    // a row at the window's usual sizes, and the bar is what
                    // says that more folders are offered below.
                    QQC.ScrollBar.vertical.policy: folder_list.contentHeight > folder_list.availableHeight ? QQC.ScrollBar.AlwaysOn : QQC.ScrollBar.AlwaysOff

                    Column {
                        id: folder_rows

                        width: folder_list.availableWidth

                        // A new list from the controller rebuilds every row.
                        // The linter cannot follow this file's ids into a
                        // delegate.
                        // qmllint disable unqualified
                        Repeater {
                            model: AppWindowApi.candidate_folder_rows

                            delegate: CandidateFolderRow {
                                id: folder_row

                                required property string label
                                required property string path
                                required property bool checked

                                width: folder_rows.width
                                folder: ({
                                        "label": folder_row.label,
                                        "path": folder_row.path,
                                        "checked": folder_row.checked
                                    })
                            }
                        }
                        // qmllint enable unqualified
                    }
                }
                ScrollFollowsFocus {
                    flickable: folder_list.contentItem as Flickable
                }
            }
            Loader {
                objectName: "semantic_card"
                Layout.fillWidth: true
                active: AppWindowApi.semantic_search_available
                // Absent, it takes no cell and no gap.
                visible: active
                sourceComponent: OnboardingSemanticCard {
                }
            }
            Rectangle {
                objectName: "profile_row"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(56, Math.max(profile_text.implicitHeight, profile_control.implicitHeight) + 26)
                color: Theme.hover
                border.width: 1
                border.color: Theme.divider
                radius: 13

                Column {
                    id: profile_text

                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 38 - profile_control.width

                    Text {
                        width: parent.width
                        text: "What do you search most?"
                        textFormat: Text.PlainText
                        font.family: Theme.family
                        font.pointSize: 13.5 * 0.75
                        font.weight: Font.Medium
                        color: Theme.text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    // The hint under the question has no text: a screen
                    // reader meets it empty, and it takes no room.
                    Text {
                        objectName: "profile_hint"
                        width: parent.width
                        height: text === "" ? 0 : implicitHeight
                        text: ""
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.family: Theme.family
                        font.pixelSize: 12
                        color: Theme.muted
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                SegmentedControl {
                    id: profile_control

                    objectName: "profile_control"
                    x: parent.width - 12 - width
                    y: 13
                    width: implicitWidth
                    height: implicitHeight
                    items: ["Datasheets & manuals", "Research articles"]
                    item_width: Math.max(148, fitting_item_width)
                    framed: true
                    accessible_label: "What do you search most?"
                    current: AppWindowApi.search_profile
                    onSelected: index => AppWindowApi.search_profile = index
                }
            }
            OnboardingSwitchRow {
                id: update_row

                objectName: "update_row"
                Layout.fillWidth: true
                title: "Check for updates"
                note: "Asks " + AppWindowApi.update_host_name + " for the latest version number when the app starts. Nothing else is sent. Turn off to keep MarlPdf fully offline; you can change this in Settings."
                checked: AppWindowApi.check_updates
                onToggled: on => AppWindowApi.check_updates = on
            }
            Text {
                objectName: "note"
                Layout.fillWidth: true
                text: "You can add or remove folders later in Settings."
                textFormat: Text.PlainText
                font.family: Theme.family
                font.pixelSize: 12
                color: Theme.muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            RowLayout {
                objectName: "footer"
                Layout.fillWidth: true
                Layout.minimumHeight: 38
                Layout.maximumHeight: 38
                spacing: 8

                ActionButton {
                    id: add_button

                    objectName: "add_button"
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: implicitWidth
                    Layout.preferredHeight: 34
                    text: "Add another folder"
                    kind: ActionButton.Neutral
                    icon_kind: Icon.Plus
                    onClicked: root.add_folder()
                }
                Item {
                    Layout.fillWidth: true
                }
                ActionButton {
                    id: start_button

                    objectName: "start_button"
                    Layout.preferredWidth: implicitWidth
                    Layout.preferredHeight: 38
                    text: "Start indexing"
                    kind: ActionButton.Accent
                    onClicked: root.start_indexing()
                }
            }
        }
    }
}
