// The one-time start-up notice ("updated" after an update, "reindex" while
// the library is rescanned). Its texts are the window's notice properties.
// Every way out hides the panel first, then reports `dismiss_notice` with
// the kind; the link button, and Return while there is one, then ask for
// `open_changelog_page`. A click outside the card does nothing.
import QtQuick
import MarlPdf.Ui

DialogOverlay {
    id: root

    readonly property bool has_link: AppWindowApi.notice_link_label !== ""

    // Hides the panel, then reports it dismissed and, with `follow_link`,
    // asks for the list of changes. The kind is read at each call.
    function dismiss(follow_link: bool) {
        AppWindowApi.notice_visible = false;
        AppWindowApi.dismiss_notice(AppWindowApi.notice_kind);
        if (follow_link)
            AppWindowApi.open_changelog_page(AppWindowApi.notice_kind);
    }

    card_width: Math.min(width - 48, 440)
    title: AppWindowApi.notice_title
    body: AppWindowApi.notice_body
    title_wraps: true
    takes_return: true
    onEscape_pressed: root.dismiss(false)
    onReturn_pressed: root.dismiss(root.has_link)

    Item {
        objectName: "button_row"
        width: parent.width
        height: 40

        Row {
            anchors.right: parent.right
            y: 6
            spacing: 8

            ActionButton {
                objectName: "close_button"
                text: AppWindowApi.notice_close_label
                kind: root.has_link ? ActionButton.Neutral : ActionButton.Accent
                onClicked: root.dismiss(false)
            }
            ActionButton {
                objectName: "link_button"
                visible: root.has_link
                text: AppWindowApi.notice_link_label
                kind: ActionButton.Accent
                onClicked: root.dismiss(true)
            }
        }
    }
}
