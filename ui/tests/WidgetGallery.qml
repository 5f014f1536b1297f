// Every shared widget in its states, on one page: what the screenshot
// program renders as widgets-dark and widgets-light, and what the UI
// benchmark switches the theme on. The theme follows AppWindowApi.dark_mode
// as in the main window; the page is created once the theme is set, so it
// starts in its final colours.
import QtQuick
import MarlPdf.Ui

Window {
    id: root

    width: 1240
    height: 900
    color: Theme.background
    title: "Widgets"

    Component.onCompleted: {
        Theme.dark = Qt.binding(() => AppWindowApi.dark_mode);
        page_loader.active = true;
    }

    Loader {
        id: page_loader

        anchors.fill: parent
        active: false
        sourceComponent: page_component
    }

    Component {
        id: page_component

        WidgetGalleryPage {}
    }
}
