import QtQuick
import QtQuick.Controls

// The tunnel's panel: status, the power button (a progress ring over it while a run goes on)
// and the chosen server with its "Change" action.
Item {
    id: view
    objectName: "connectionView"

    required property QtObject mainState
    required property QtObject l10n
    required property url assets

    readonly property string statusText: mainState.isConnecting ? l10n.connecting
                                       : mainState.isConnected ? l10n.vpnConnected : l10n.vpnDisconnected
    ScreenLog { id: screenLog }
    // The category has its name only once the whole view is complete: a status that changes
    // before then is told by the first line, which states the status of that moment.
    property bool logReady: false
    onStatusTextChanged: if (logReady) console.info(screenLog, "status: " + statusText)
    Component.onCompleted: Qt.callLater(() => {
        logReady = true
        console.info(screenLog, "status: " + statusText)
    })

    readonly property string powerImage: assets + (mainState.isConnected ? "assets/ui/power-on.png"
                                                                     : "assets/ui/power-off.png")

    // 440 x 440, centred; the 400-wide window clips its sides.
    Image {
        id: panel
        objectName: "roundPattern"
        anchors.centerIn: parent
        width: 440
        height: 440
        source: view.assets + "assets/ui/round-pattern.png"
        fillMode: Image.PreserveAspectCrop

        Column {
            anchors.centerIn: parent
            spacing: 22

            Text {
                objectName: "statusText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: view.statusText
                font.pixelSize: 20
                font.bold: true
                color: "#1d1d1f"
            }

            Item {
                objectName: "powerArea"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 200
                height: 200

                Image {
                    objectName: "powerImage"
                    anchors.fill: parent
                    source: view.powerImage
                    smooth: true
                }

                MouseArea {
                    objectName: "powerButton"
                    anchors.fill: parent
                    enabled: !view.mainState.isConnecting
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: view.mainState.toggleVPN()
                    Accessible.role: Accessible.Button
                    Accessible.name: view.mainState.isConnected ? "Disconnect" : "Connect"
                }

                // A thin ring (stroke 1.0) turning over the whole area; the style's own
                // indicator is a thick band at this size.
                BusyIndicator {
                    id: ring
                    objectName: "connectingRing"
                    anchors.fill: parent
                    padding: 0
                    visible: view.mainState.isConnecting
                    running: visible && Window.window !== null && Window.window.visible

                    contentItem: Canvas {
                        onPaint: {
                            const context = getContext("2d")
                            context.reset()
                            context.lineWidth = 1.0
                            context.lineCap = "round"
                            context.strokeStyle = "#17b3a3"
                            context.beginPath()
                            context.arc(width / 2, height / 2, width / 2 - 1, 0, Math.PI * 1.5)
                            context.stroke()
                        }

                        RotationAnimator on rotation {
                            from: 0
                            to: 360
                            duration: 1200
                            loops: Animation.Infinite
                            running: ring.running
                        }
                    }
                }
            }

            ServerRow {
                anchors.horizontalCenter: parent.horizontalCenter
                server: view.mainState.serverInfo
                l10n: view.l10n
                assets: view.assets
                onPressed: view.mainState.changeServer()
            }
        }
    }
}
