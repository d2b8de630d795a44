import QtQuick

// The main screen: title bar, content, and the bottom band with the logo.
Rectangle {
    id: main
    objectName: "vpnMain"

    required property QtObject l10n
    required property QtObject appWindow
    required property url assets
    property string title

    color: "white"

    TitleBar {
        id: titleBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        appWindow: main.appWindow
    }

    Item {
        id: content
        anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: bottomBand.top }

        LoadingView {
            anchors.centerIn: parent
            l10n: main.l10n
        }
    }

    Rectangle {
        id: bottomBand
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 80
        color: "white"

        Image {
            objectName: "logo"
            anchors.centerIn: parent
            width: 125
            height: 45
            source: main.assets + "assets/ui/lumet-logo.png"
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
    }
}
