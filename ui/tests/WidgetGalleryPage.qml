// The widget gallery's content: every shared widget in its states, laid out
// over 1240 × 900.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    width: 1240
    height: 900

    component Caption: SectionHeading {
        width: implicitWidth
    }

    ListModel {
        id: library_model

        ListElement {
            name: "Annual report 2023.pdf"
            folder: "Home › Documents › Reports"
            path: "/home/user/Documents/Reports/Annual report 2023.pdf"
            favourite: true
        }
        ListElement {
            name: "A very long file name that does not fit into the row at all, not even nearly.pdf"
            folder: "Home › Downloads"
            path: "/home/user/Downloads/long.pdf"
            favourite: false
        }
        ListElement {
            name: "Invoice 0042.pdf"
            folder: "Home"
            path: "/home/user/Invoice 0042.pdf"
            favourite: false
        }
    }

    Column {
        x: 24
        y: 20
        width: 760
        spacing: 14

        Caption {
            text: "Icons"
        }

        Flow {
            width: parent.width
            spacing: 6

            Repeater {
                model: 25

                Rectangle {
                    id: icon_cell

                    required property int index

                    width: 28
                    height: 28
                    radius: 6
                    color: Theme.surface

                    Icon {
                        x: 5
                        y: 5
                        kind: icon_cell.index
                    }
                }
            }
        }

        Row {
            spacing: 10

            Icon {
                kind: Icon.Star
                size: 24
                filled: true
                color: Theme.accent
            }
            Icon {
                kind: Icon.Folder
                size: 24
                filled: true
                color: Theme.amber
            }
            Icon {
                kind: Icon.Contrast
                size: 24
            }
            Icon {
                kind: Icon.Search
                size: 24
                color: Theme.text
            }
            Icon {
                kind: Icon.Refresh
                size: 24
                stroke_width: 2.4
                color: Theme.red
            }
            Item {
                width: 20
                height: 1
            }
            ProductMark {}
            ProductMark {
                size: 28
            }
            ProductMark {
                size: 60
            }
        }

        Caption {
            text: "Segmented controls"
        }

        Row {
            spacing: 16

            SegmentedControl {
                items: ["Search", "History", "Favourites"]
                current: 0
                item_width: 96
                framed: true
                accessible_label: "List"
            }
            SegmentedControl {
                items: ["Any", "Week", "Month"]
                current: -1
                item_width: 56
                framed: true
            }
            SegmentedControl {
                items: ["Best", "Newest", "Oldest"]
                current: 2
                item_width: 64
            }
        }

        Rectangle {
            width: zoom.width + 16
            height: zoom.height + 12
            radius: 10
            color: "#c40a1214"

            SegmentedControl {
                id: zoom

                x: 8
                y: 6
                items: ["Fit", "Width", "100", "200", "400"]
                current: 1
                item_width: 40
                item_height: 32
                on_dark: true
                accessible_label: "Zoom"
            }
        }

        Caption {
            text: "Text fields, check boxes and buttons"
        }

        Row {
            spacing: 12

            TextField {
                width: 200
                placeholder: "Filter contents"
                accessible_label: "Filter contents"
            }
            TextField {
                width: 200
                text: "quarterly figures"
            }
            TextField {
                id: focused_field

                width: 200
                text: "focused"
                Component.onCompleted: focused_field.forceActiveFocus()
            }
            TextField {
                width: 52
                placeholder: "a placeholder far too long"
            }
        }

        Row {
            spacing: 16

            CheckBox {
                checked: true
                text: "Don't show this again"
            }
            CheckBox {
                checked: false
                text: "Read scanned pages"
            }
            ActionButton {
                text: "Turn on OCR"
            }
            ActionButton {
                text: "Cancel"
                kind: ActionButton.Neutral
            }
            ActionButton {
                text: "Remove"
                kind: ActionButton.Quiet
            }
            ActionButton {
                height: 30
                text: "Pause OCR"
                kind: ActionButton.Neutral
            }
        }

        Caption {
            text: "Folder rows, headings and shortcuts"
        }

        Rectangle {
            width: 460
            height: settings_rows.height + 12
            radius: 12
            color: Theme.dark ? "#172427" : "#ffffff"

            Column {
                id: settings_rows

                y: 6
                width: parent.width

                FolderListRow {
                    id: folder_row

                    width: parent.width
                    text: "/home/user/Documents/Papers"
                    tooltip: "Stop indexing this folder"
                }
                Divider {
                    width: parent.width
                }
                FolderListRow {
                    width: parent.width
                    text: "/home/user/Documents/Archive/2019/Scans from the old office printer/unsorted"
                }
                SectionHeading {
                    x: 14
                    topPadding: 10
                    text: "Keyboard and mouse"
                }
                ShortcutRow {
                    width: parent.width
                    key: "F"
                    description: "Find in the open PDF"
                }
                ShortcutRow {
                    width: parent.width
                    key: "Double-click"
                    description: "Open the page in your PDF viewer, at the page that matched your search"
                }
            }
        }
    }

    Column {
        x: 820
        y: 20
        width: 396
        spacing: 14

        Caption {
            text: "Index activity"
        }

        Row {
            spacing: 18

            IndexActivityRing {
                at_rest: true
            }
            IndexActivityRing {
                progress: 0.57
            }
            IndexActivityRing {
                progress: -1
            }
            IndexActivityRing {
                paused: true
                progress: 0.42
            }
        }

        Column {
            width: 300
            spacing: 12

            StageTrack {
                width: parent.width
                indeterminate: true
            }
            StageTrack {
                width: parent.width
                progress: 0.6
            }
            StageTrack {
                width: parent.width
                progress: 1
                done: true
            }
        }

        Caption {
            text: "Library"
        }

        Rectangle {
            width: parent.width
            height: 200
            radius: 12
            color: Theme.surface

            LibraryScrollList {
                anchors.fill: parent
                model: library_model
            }
        }

        Rectangle {
            width: parent.width
            height: 200
            radius: 12
            color: Theme.surface

            LibraryEmptyNotice {
                anchors.fill: parent
                title: "No favourites yet"
                hint: "Star a PDF in the viewer or in History to keep it here."
            }
        }

        Caption {
            text: "Tips"
        }

        Item {
            id: tip_anchor

            width: parent.width
            height: 90

            TooltipPopup {
                parent: tip_anchor
                x: 0
                y: 8
                text: "Stop indexing this folder"
                Component.onCompleted: open()
            }
            TooltipPopup {
                parent: tip_anchor
                x: 0
                y: 48
                text: "Previous page (always light)"
                always_light: true
                Component.onCompleted: open()
            }
        }
    }
}
