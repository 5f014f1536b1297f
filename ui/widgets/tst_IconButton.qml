import QtQuick
import QtTest
import MarlPdf.Ui

// The square icon button: its press shrinks the icon with the ease-out
// curve cubic-bezier(0, 0, 0.58, 1).
TestCase {
    id: test_case

    when: windowShown

    Component {
        id: button_component

        IconButton {
            width: 36
            height: 36
        }
    }

    function test_the_press_eases_out_with_cubic_bezier_0_0_058_1() {
        const button = createTemporaryObject(button_component, test_case);
        waitForRendering(button);
        const animation = button.press_animation;
        verify(animation !== null);
        compare(animation.easing.type, Easing.Bezier);
        compare(animation.easing.bezierCurve, [0, 0, 0.58, 1, 1, 1]);
        compare(animation.duration, 120);
    }
}
