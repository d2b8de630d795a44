import QtQuick

// Five bars of rising height in a 32 x 32 box; the first `bars` are lit green.
Item {
    id: icon
    objectName: "stateIcon"

    required property int bars

    width: 32
    height: 32

    Row {
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 2
        Repeater {
            model: 5
            Rectangle {
                required property int index
                objectName: "bar" + index
                anchors.bottom: parent.bottom
                width: 4
                height: 8 + index * 5
                color: index < icon.bars ? "#08C86C" : "#D2D2D2"
            }
        }
    }
}
