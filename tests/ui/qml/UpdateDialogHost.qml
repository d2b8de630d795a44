import QtQuick
import "../../../app/main/qml"

// The update dialog alone over a plain white window.
Rectangle {
    id: host

    required property QtObject updateCheck

    width: 400
    height: 600
    color: "white"

    UpdateDialog {
        updateCheck: host.updateCheck
    }
}
