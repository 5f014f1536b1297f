// The product mark at 30 and 60 px on the theme's background: the
// screenshot program renders it as product-mark-dark and product-mark-light.
import QtQuick
import MarlPdf.Ui

Window {
    id: root

    width: 200
    height: 100
    color: Theme.background
    title: "Product mark"

    Component.onCompleted: Theme.dark = Qt.binding(() => AppWindowApi.dark_mode)

    Row {
        x: 20
        y: 20
        spacing: 20

        ProductMark {
            anchors.verticalCenter: parent.verticalCenter
            size: 30
        }
        ProductMark {
            size: 60
        }
    }
}
