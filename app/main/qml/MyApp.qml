import QtQuick

// The application root: the home page fills the window.
Item {
    id: root
    objectName: "myApp"

    required property QtObject l10n
    required property QtObject mainState
    required property QtObject updateCheck
    required property url assets

    readonly property string title: "VPN"

    width: 400
    height: 600

    VPNMain {
        anchors.fill: parent
        title: "Tarvoneth VPN"
        l10n: root.l10n
        mainState: root.mainState
        assets: root.assets
    }

    UpdateDialog {
        updateCheck: root.updateCheck
    }
}
