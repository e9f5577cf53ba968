// The SMS window's scene: conversations and search on the left, the shown
// conversation with its messages and the message field on the right. It
// calls only the two models' invokable methods and follows their signals.
import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

Rectangle {
    id: root
    color: "#f4f5f7"

    property string smsNumber: ""
    property string selectedNumber: ""
    property string selectedName: ""
    property string shownNumber: ""
    property bool searchMode: false
    property int unreadCount: 0
    property int partCount: 0
    property int remainingChars: 0

    function displayNumber(number) { return number }

    Connections {
        target: ConversationModel
        function onConversationUpdatedAferSelection(number, index) {
            searchField.text = ""
            conversationList.currentIndex = index
            root.selectedNumber = number
        }
        function onSelectFirstConversation(number, name) {
            searchField.text = ""
            conversationList.currentIndex = 0
            root.selectedNumber = number
            root.selectedName = name !== "" ? name : number
            ConversationModel.selectedConversation(number, false)
            messageField.forceActiveFocus()
        }
        function onUpdateUnreadMessages(count) { root.unreadCount = count }
        function onSetSMSNumber(number) { root.smsNumber = number }
    }
    Connections {
        target: MessagesModel
        function onChangedSelectedNumber(number) { root.shownNumber = number }
        function onChangedSMSNumber(number) { root.smsNumber = number }
        function onMessagesCountChanged(parts, remaining) {
            root.partCount = parts
            root.remainingChars = remaining
        }
    }

    // Copies the own number to the clipboard (QML has no clipboard of its own).
    TextEdit { id: clipboardHelper; visible: false }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Title bar
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            color: "#2b3a4a"
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 8
                spacing: 8
                Label { text: qsTr("SMS"); color: "white"; font.bold: true; font.pixelSize: 16 }
                Label {
                    objectName: "ownNumber"
                    text: root.smsNumber !== "" ? "(" + root.smsNumber + ")" : ""
                    color: "#c8d3de"
                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        ToolTip.visible: containsMouse && root.smsNumber !== ""
                        ToolTip.text: qsTr("Your SMS number is: ") + "(" + root.smsNumber + ")" + qsTr(". Click to copy number to clipboard.")
                        onClicked: {
                            clipboardHelper.text = root.smsNumber
                            clipboardHelper.selectAll()
                            clipboardHelper.copy()
                        }
                    }
                }
                Item { Layout.fillWidth: true }
                ToolButton {
                    objectName: "callButton"
                    text: "\u260E"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Call")
                    onClicked: ConversationModel.callSelectedContact()
                }
                ToolButton {
                    id: optionsButton
                    objectName: "optionsButton"
                    text: "\u22EE"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Options")
                    onClicked: optionsMenu.open()
                    Menu {
                        id: optionsMenu
                        y: optionsButton.height
                        MenuItem {
                            text: qsTr("Delete current conversation")
                            enabled: conversationList.count > 0
                            onTriggered: ConversationModel.deleteConversation(root.selectedNumber)
                        }
                        MenuItem {
                            text: qsTr("Delete all conversations")
                            enabled: conversationList.count > 0
                            onTriggered: ConversationModel.deleteConversation("")
                        }
                        MenuItem {
                            text: qsTr("Mark all messages as read")
                            enabled: conversationList.count > 0
                            onTriggered: ConversationModel.markAllConversationsAsRead()
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // Left pane: search and conversations
            Rectangle {
                Layout.preferredWidth: 290
                Layout.fillHeight: true
                color: "white"
                border.color: "#dde1e6"
                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 1
                    spacing: 0
                    TextField {
                        id: searchField
                        objectName: "searchField"
                        Layout.fillWidth: true
                        Layout.margins: 8
                        placeholderText: qsTr("Type a name or phone number")
                        selectByMouse: true
                        onTextChanged: {
                            root.searchMode = text !== ""
                            conversationList.currentIndex = 0
                            ConversationModel.filterConversations(text, root.searchMode)
                        }
                        Keys.onEscapePressed: text = ""
                        Keys.onReturnPressed: {
                            ConversationModel.pressedEnterInSearchBox(text)
                            messageField.forceActiveFocus()
                        }
                        Keys.onEnterPressed: {
                            ConversationModel.pressedEnterInSearchBox(text)
                            messageField.forceActiveFocus()
                        }
                        MouseArea {
                            anchors.fill: parent
                            acceptedButtons: Qt.RightButton
                            onClicked: searchMenu.popup()
                        }
                        Menu {
                            id: searchMenu
                            MenuItem { text: qsTr("Undo"); onTriggered: searchField.undo() }
                            MenuItem { text: qsTr("Redo"); onTriggered: searchField.redo() }
                            MenuItem { text: qsTr("Cut"); onTriggered: searchField.cut() }
                            MenuItem { text: qsTr("Copy"); onTriggered: searchField.copy() }
                            MenuItem { text: qsTr("Paste"); onTriggered: searchField.paste() }
                            MenuItem { text: qsTr("Delete"); onTriggered: searchField.remove(searchField.selectionStart, searchField.selectionEnd) }
                            MenuItem { text: qsTr("Select All"); onTriggered: searchField.selectAll() }
                        }
                    }
                    ListView {
                        id: conversationList
                        objectName: "conversationList"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        model: ConversationModel
                        delegate: Rectangle {
                            width: ListView.view.width
                            height: 56
                            color: ListView.isCurrentItem ? "#e3edf8" : (model.read === 0 ? "#fff8e6" : "white")
                            Image {
                                id: avatarImage
                                x: 10
                                anchors.verticalCenter: parent.verticalCenter
                                width: 36
                                height: 36
                                source: model.avatar
                                // Not kept in Qt Quick's process-wide image cache, which is never emptied.
                                cache: false
                                sourceSize.width: 72
                                sourceSize.height: 72
                            }
                            Column {
                                anchors.left: avatarImage.right
                                anchors.leftMargin: 10
                                anchors.right: parent.right
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2
                                Text {
                                    width: parent.width
                                    elide: Text.ElideRight
                                    textFormat: Text.PlainText
                                    font.bold: model.read === 0
                                    text: model.exist === 0 && model.name === "" ? qsTr("Send to ") + model.number
                                                                                 : (model.name !== "" ? model.name : model.number)
                                }
                                Text {
                                    width: parent.width
                                    elide: Text.ElideRight
                                    textFormat: Text.PlainText
                                    color: "#6b7785"
                                    text: model.exist === 1
                                          ? (model.message === "" ? "" : (model.inbound === 1 ? model.message : qsTr("You: %1").arg(model.message)))
                                          : (model.name !== "" ? model.number + (model.phone_type !== "" ? " (" + model.phone_type + ")" : "") : "")
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: {
                                    conversationList.currentIndex = index
                                    root.selectedNumber = model.number
                                    root.selectedName = model.name !== "" ? model.name : model.number
                                    messageField.forceActiveFocus()
                                    ConversationModel.selectedConversation(model.number, root.searchMode)
                                }
                            }
                        }
                    }
                    Label {
                        objectName: "unreadNotice"
                        Layout.fillWidth: true
                        Layout.margins: 8
                        visible: root.unreadCount !== 0
                        color: "#c0392b"
                        text: qsTr("You have unread conversations")
                    }
                }
            }

            // Right pane: the shown conversation
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                Label {
                    objectName: "noConversations"
                    anchors.centerIn: parent
                    visible: conversationList.count === 0 || root.shownNumber === ""
                    text: qsTr("No conversations")
                    color: "#8a949e"
                }

                ColumnLayout {
                    anchors.fill: parent
                    visible: !(conversationList.count === 0 || root.shownNumber === "")
                    spacing: 0
                    TextEdit {
                        objectName: "conversationHeader"
                        Layout.fillWidth: true
                        Layout.margins: 10
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                        font.bold: true
                        text: qsTr("Conversation with %1").arg(root.shownNumber)
                    }
                    ListView {
                        id: messageList
                        objectName: "messageList"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        spacing: 6
                        model: MessagesModel
                        onCountChanged: positionViewAtEnd()
                        delegate: Column {
                            width: ListView.view.width
                            spacing: 2
                            Text {
                                visible: model.date_visible
                                anchors.horizontalCenter: parent.horizontalCenter
                                color: "#8a949e"
                                text: Qt.formatDate(new Date((model.inbound === 1 ? model.delivery_datetime : model.sent_datetime) * 1000), "dddd, dd MMMM yyyy")
                            }
                            Text {
                                visible: model.inbound === 1
                                x: 12
                                color: "#6b7785"
                                font.pixelSize: 11
                                textFormat: Text.PlainText
                                text: root.selectedName
                            }
                            Rectangle {
                                id: bubble
                                x: model.inbound === 1 ? 12 : parent.width - width - 12
                                width: Math.min(bubbleText.implicitWidth + 20, parent.width * 0.7)
                                height: bubbleText.implicitHeight + statusRow.height + 16
                                radius: 8
                                color: model.inbound === 1 ? "white" : (model.outbound_status === 2 ? "#f8d7d7" : "#d9ecff")
                                border.color: "#dde1e6"
                                Text {
                                    id: bubbleText
                                    x: 10
                                    y: 8
                                    width: Math.min(implicitWidth, bubble.parent.width * 0.7 - 20)
                                    wrapMode: Text.Wrap
                                    textFormat: Text.StyledText
                                    // The text is escaped; only http, https and mailto links are made.
                                    text: MessagesModel.richText(model.message)
                                    onLinkActivated: MessagesModel.openLink(link)
                                    MouseArea {
                                        anchors.fill: parent
                                        acceptedButtons: Qt.RightButton
                                        onClicked: copyMenu.popup()
                                    }
                                    Menu {
                                        id: copyMenu
                                        MenuItem {
                                            text: qsTr("Copy")
                                            onTriggered: {
                                                clipboardHelper.text = model.message
                                                clipboardHelper.selectAll()
                                                clipboardHelper.copy()
                                            }
                                        }
                                    }
                                }
                                Row {
                                    id: statusRow
                                    anchors.right: parent.right
                                    anchors.rightMargin: 8
                                    anchors.bottom: parent.bottom
                                    anchors.bottomMargin: 4
                                    spacing: 6
                                    Text {
                                        color: "#8a949e"
                                        font.pixelSize: 10
                                        text: Qt.formatTime(new Date((model.inbound === 1 ? model.delivery_datetime : model.sent_datetime) * 1000), "hh:mm")
                                    }
                                    Text {
                                        visible: model.inbound === 0
                                        color: model.outbound_status === 2 ? "#c0392b" : "#8a949e"
                                        font.pixelSize: 10
                                        text: model.outbound_status === 1 ? qsTr("Sending") : (model.outbound_status === 2 ? qsTr("Failed") : (model.outbound_status === 3 ? qsTr("Sent") : ""))
                                    }
                                    ToolButton {
                                        visible: model.inbound === 0 && model.outbound_status === 2
                                        height: 16
                                        text: "\u21BB"
                                        ToolTip.visible: hovered
                                        ToolTip.text: qsTr("Retry")
                                        onClicked: MessagesModel.sendSms(root.selectedNumber, model.message)
                                    }
                                }
                            }
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.margins: 8
                        spacing: 6
                        Label {
                            text: "\u260F"
                            color: root.smsNumber === "" ? "#c0392b" : "#6b7785"
                            MouseArea {
                                anchors.fill: parent
                                hoverEnabled: true
                                ToolTip.visible: containsMouse && root.smsNumber === ""
                                ToolTip.text: qsTr("Your account does not have associated SMS number, you cannot send SMS. For more information please contact your Administrator.")
                            }
                        }
                        TextArea {
                            id: messageField
                            objectName: "messageField"
                            Layout.fillWidth: true
                            placeholderText: qsTr("Type SMS")
                            readOnly: root.shownNumber === ""
                            wrapMode: TextEdit.Wrap
                            selectByMouse: true
                            onTextChanged: MessagesModel.typeSms(text)
                            background: Rectangle { color: "white"; border.color: "#dde1e6"; radius: 4 }
                        }
                        Label {
                            objectName: "counter"
                            visible: messageField.text !== ""
                            color: root.partCount > 4 ? "#c0392b" : "#6b7785"
                            text: root.partCount > 1 ? root.remainingChars + "/" + root.partCount : root.remainingChars
                            MouseArea {
                                anchors.fill: parent
                                hoverEnabled: true
                                ToolTip.visible: containsMouse && root.partCount > 4
                                ToolTip.text: qsTr("You have exceeded the maximum number of messages (4) you can send.")
                            }
                        }
                        Button {
                            objectName: "sendButton"
                            text: "\u27A4"
                            ToolTip.visible: hovered
                            ToolTip.text: qsTr("Send SMS")
                            onClicked: {
                                MessagesModel.sendSms(root.selectedNumber, messageField.text)
                                if (root.partCount <= 4)
                                    messageField.text = ""
                            }
                        }
                    }
                }
            }
        }
    }
}
