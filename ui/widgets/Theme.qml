// The window's theme: the flag `dark` and the colour pairs every component
// reads. One instance per QML engine; the main window sets `dark` from
// AppWindowApi.dark_mode, and a window that never sets it stays dark.
// Colours with alpha are written #AARRGGBB.
pragma Singleton
import QtQuick

QtObject {
    property bool dark: true

    readonly property color accent: dark ? "#8fe3d1" : "#0d7566"
    readonly property color text: dark ? "#e6eeec" : "#0e1e1d"
    readonly property color muted: dark ? "#7c9591" : "#57706d"
    readonly property color icon: dark ? "#a7bab6" : "#3b5351"
    readonly property color surface: dark ? "#1d2d30" : "#e4eceb"
    // The fill of a control under the pointer.
    readonly property color hover: dark ? "#172427" : "#ffffff"
    readonly property color border: dark ? "#2d4447" : "#c0cecb"
    readonly property color divider: dark ? "#213235" : "#d6e0de"
    readonly property color background: dark ? "#121c1f" : "#f4f7f6"
    readonly property color tooltip_ink: dark ? "#0e1618" : "#e6eceb"
    readonly property color accent_tint: dark ? "#248fe3d1" : "#1a0d7566"
    readonly property color amber: dark ? "#f4c152" : "#d39410"
    readonly property color red: dark ? "#ff8a7a" : "#c23a26"
    readonly property color scrim: dark ? "#99030809" : "#570e1e1d"
    readonly property color shadow: dark ? "#b3000000" : "#660e1e1d"

    // The embedded font families; a Text without a family gets `family`.
    readonly property string family: "Mona Sans"
    readonly property string family_expanded: "Mona Sans Expanded"
    readonly property string family_semi_expanded: "Mona Sans SemiExpanded"
}
