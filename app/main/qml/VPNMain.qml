import QtQuick
import QtQuick.Controls

// The main screen: title bar, the loading or connection view, the bottom band with the logo,
// pages opened above it, and the dialogs above everything.
Rectangle {
    id: main
    objectName: "vpnMain"

    required property QtObject mainState
    required property QtObject l10n
    required property url assets
    property string title

    color: "white"

    StackView {
        id: pages
        objectName: "pageStack"
        anchors.fill: parent

        // Only the incoming page moves: in from the right, out to the right.
        pushEnter: Transition {
            XAnimator { from: pages.width; to: 0; duration: 300; easing.type: Easing.Bezier; easing.bezierCurve: [0.25, 0.1, 0.25, 1.0, 1, 1] }
        }
        pushExit: Transition {}
        popEnter: Transition {}
        popExit: Transition {
            XAnimator { from: 0; to: pages.width; duration: 300; easing.type: Easing.Bezier; easing.bezierCurve: [0.25, 0.1, 0.25, 1.0, 1, 1] }
        }

        initialItem: Rectangle {
            objectName: "mainPage"
            color: "white"

            TitleBar {
                id: titleBar
                anchors { left: parent.left; right: parent.right; top: parent.top }
                appWindow: main.mainState.appWindow
            }

            Item {
                id: content
                anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: bottomBand.top }
                clip: true

                LoadingView {
                    anchors.centerIn: parent
                    visible: main.mainState.isLoading
                    animating: main.mainState.dialogs.length === 0
                    l10n: main.l10n
                }

                Loader {
                    anchors.fill: parent
                    active: !main.mainState.isLoading
                    sourceComponent: ConnectionView {
                        mainState: main.mainState
                        l10n: main.l10n
                        assets: main.assets
                    }
                }
            }

            Rectangle {
                id: bottomBand
                objectName: "bottomBand"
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
    }

    Connections {
        target: main.mainState.navigator
        function onPushRequested(page, properties) { pages.push(page, properties) }
        function onPopRequested() { pages.pop() }
    }

    // The topmost dialog of the state's list is shown. The user closes it with its button or
    // by a click beside it; either takes it off the list, and the next one, if any, shows.
    MessageDialog {
        id: dialog
        readonly property var dialogs: main.mainState.dialogs
        readonly property var topmost: dialogs.length > 0 ? dialogs[dialogs.length - 1] : null
        title: topmost ? topmost.title : ""
        message: topmost ? topmost.message : ""
        buttonText: main.l10n.close
        onDialogsChanged: dialogs.length > 0 ? open() : close()
        Component.onCompleted: if (dialogs.length > 0) open()
        onButtonPressed: main.mainState.pressDialogButton()
        onDismissed: if (dialogs.length > 0) main.mainState.dismissDialog()
    }
}
