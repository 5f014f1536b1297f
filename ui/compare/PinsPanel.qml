// The strip of pinned pages across the top of the viewer column: at (16, 14),
// 28 px high (its host sets the width: the column's less 32), clipped. One chip per `pin_rows`
// row in pin order (each at most its preferred width, shrinking toward its
// minimum when the strip is narrow), a gap, and at the right end a group
// with the swap button (compare mode only) and the "Compare" toggle, which
// asks for the opposite of `compare_mode`. The group never shrinks and always
// stays inside the strip: the chips have their own clipped area, which takes
// what room the group leaves, so chips that do not fit even at their minimum
// widths are cut off there rather than pushing the group past the edge. The
// colours are fixed: light marks on a dark translucent backing in both themes.
import QtQuick
import QtQuick.Layouts
import MarlPdf.Ui

Item {
    id: root

    readonly property Item toggle: compare_toggle
    readonly property IconButton swap_button: swap_loader.item as IconButton
    readonly property Repeater chips: chip_repeater
    readonly property Item group: right_group
    readonly property Item chip_area: chip_clip

    x: 16
    y: 14
    height: 28
    clip: true

    RowLayout {
        anchors.fill: parent
        spacing: 8

        // The chips' area: up to the chips' preferred widths, down to nothing.
        Item {
            id: chip_clip

            objectName: "chip_area"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: chip_row.implicitWidth
            Layout.maximumWidth: chip_row.implicitWidth
            Layout.preferredHeight: 28
            clip: true

            // Narrower than its chips' minimums, the row lays them out at
            // those and runs past the area's right edge, where the clip cuts.
            RowLayout {
                id: chip_row

                // A layout narrower than its cells' minimums squeezes its
                // last cells below theirs: it is never made narrower.
                readonly property real minimum_width: {
                    void chip_row.chip_revision;
                    let sum = 0;
                    for (let i = 0; i < chip_repeater.count; ++i) {
                        const chip = chip_repeater.itemAt(i) as PinRow;
                        if (chip)
                            sum += (i > 0 ? chip_row.spacing : 0) + Math.ceil(chip.minimum_width);
                    }
                    return sum;
                }
                // Raised when the repeater adds or drops a chip, so the sum
                // above reads the chips that exist now.
                property int chip_revision: 0

                width: Math.max(chip_clip.width, chip_row.minimum_width)
                height: 28
                spacing: 8

                Repeater {
                    id: chip_repeater

                    model: AppWindowApi.pin_rows
                    onItemAdded: ++chip_row.chip_revision
                    onItemRemoved: ++chip_row.chip_revision

                    delegate: PinRow {
                        id: chip

                        required property var model

                        pin: chip.model
                        Layout.minimumWidth: chip.minimum_width
                        Layout.preferredWidth: chip.implicitWidth
                        Layout.maximumWidth: chip.implicitWidth
                        Layout.fillWidth: true
                        Layout.preferredHeight: 28
                    }
                }
            }
        }
        Item {
            objectName: "gap"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: 0
        }
        Rectangle {
            id: right_group

            objectName: "right_group"
            Layout.minimumWidth: group_row.implicitWidth
            Layout.preferredWidth: group_row.implicitWidth
            Layout.maximumWidth: group_row.implicitWidth
            Layout.preferredHeight: 28
            radius: 9
            color: "#c40a1214"
            border.width: 1
            border.color: AppWindowApi.compare_mode ? "#8fe3d1" : "#14ffffff"

            Row {
                id: group_row

                Loader {
                    id: swap_loader

                    y: 1
                    width: swap_loader.active ? 26 : 0
                    height: 26
                    active: AppWindowApi.compare_mode
                    sourceComponent: IconButton {
                        objectName: "swap_button"
                        width: 26
                        height: 26
                        radius: 7.28
                        icon_kind: Icon.Swap
                        icon_size: 14
                        accessible_name: "Swap sides"
                        tooltip: "Swap sides"
                        tooltip_always_light: true
                        hover_fill: "#17ffffff"
                        ring_color: "#8fe3d1"
                        icon_color: "#b8cbc7"
                        icon_hover_color: "#ffffff"
                        onClicked: AppWindowApi.swap_viewer_sides()
                    }
                }
                Rectangle {
                    id: compare_toggle

                    readonly property color mark: AppWindowApi.compare_mode ? "#8fe3d1" : "#e6eeec"

                    objectName: "compare_toggle"
                    width: 10 + 14 + 6 + toggle_label.implicitWidth + 10
                    height: 26
                    radius: 9
                    color: toggle_pointer.containsMouse ? "#17ffffff" : "#00ffffff"
                    border.color: "#8fe3d1"
                    border.width: toggle_keys.activeFocus ? 2 : 0
                    Accessible.role: Accessible.Button
                    Accessible.name: "Compare"
                    Accessible.checkable: true
                    Accessible.checked: AppWindowApi.compare_mode
                    Accessible.onPressAction: toggle_pointer.toggle()

                    Behavior on color {
                        ColorAnimation {
                            duration: 140
                        }
                    }

                    MouseArea {
                        id: toggle_pointer

                        function toggle() {
                            AppWindowApi.set_compare_mode(!AppWindowApi.compare_mode);
                        }

                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: toggle()
                    }
                    KeyScope {
                        id: toggle_keys

                        objectName: "toggle_keys"
                        height: 26
                        onActivated: toggle_pointer.toggle()
                    }
                    Icon {
                        objectName: "toggle_icon"
                        x: 10
                        y: 6
                        kind: Icon.Columns
                        size: 14
                        stroke_width: 2
                        color: compare_toggle.mark
                    }
                    Text {
                        id: toggle_label

                        x: 10 + 14 + 6
                        height: 26
                        text: "Compare"
                        verticalAlignment: Text.AlignVCenter
                        font.family: Theme.family
                        font.pointSize: 12.5 * 0.75
                        font.weight: 600
                        color: compare_toggle.mark
                        Accessible.role: Accessible.StaticText
                        Accessible.name: "Compare"
                    }
                }
            }
        }
    }
}
