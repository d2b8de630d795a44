import QtQuick

// The chosen server: flag, "CC-Name" label and the "Change" action.
Rectangle {
    id: row
    objectName: "serverRow"

    required property var server
    required property QtObject l10n
    required property url assets
    signal pressed()

    width: 260
    height: 52
    radius: 25
    color: "white"
    border.color: "#d8dbe0"
    border.width: 1

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Rectangle {
            width: 30
            height: 22
            border.color: "#c8c8c8"
            border.width: 1
            color: "transparent"
            anchors.verticalCenter: parent.verticalCenter
            Image {
                objectName: "serverFlag"
                anchors.fill: parent
                anchors.margins: 1
                source: row.server ? row.assets + "icons/flags/png/" + row.server.countryCode.toLowerCase() + ".png" : ""
                fillMode: Image.PreserveAspectCrop
                smooth: true
            }
        }

        Text {
            id: label
            objectName: "serverLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: 120
            elide: Text.ElideRight
            text: row.server ? row.server.countryCode.toUpperCase() + "-" + row.server.serverName : ""
            font.pixelSize: 16
            color: "#1d1d1f"
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Text {
            objectName: "changeText"
            anchors.verticalCenter: parent.verticalCenter
            text: row.l10n.change
            font.pixelSize: 14
            font.family: "Pretendard"
            color: "#4a4f57"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "›"
            font.pixelSize: 20
            color: "#4a4f57"
        }
    }

    MouseArea {
        objectName: "serverRowButton"
        anchors.fill: parent
        Accessible.role: Accessible.Button
        Accessible.name: label.text + " " + row.l10n.change
        onClicked: row.pressed()
    }
}
