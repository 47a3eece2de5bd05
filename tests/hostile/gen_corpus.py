#!/usr/bin/env python3
"""Writes the hostile-input corpus of tests/hostile/ (pictures/ has its own
generator). Each file is one input; each holds what one fault needs, small
enough to read. Run it again after changing it and commit what it writes:

    python3 tests/hostile/gen_corpus.py
"""
import json
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
TARGETS = ["messages", "conversations", "contacts", "groups", "calls", "file-names", "packets", "events",
           "favorites", "chat-prefs", "names"]
LIMIT = 100 * 1024  # no corpus file is larger

ABSURD_TIMES = ["99999999999999-03-12T01:05:04Z", "-2147483648-01-01", "4294969296-01-01T00:00:00Z",
                "2024-01-01T00:00:4294967296", "9223372036854775807", "99999999999999999999", "253402300800",
                "9999-12-31T23:59:59Z", "0", "-1", "1e308", "2024-13-45T99:99:99Z"]


def message(mid, sender, **extra):
    record = {"id": mid, "senderId": sender, "content": "m%d" % mid, "messageType": "text",
              "createdAt": "2024-03-12T01:05:00Z"}
    record.update(extra)
    return record


def image(mid, sender, client_id):
    return message(mid, sender, messageType="image", mediaUrl="/uploads/%d.png" % mid, clientMessageId=client_id,
                   content="")


def corpus():
    files = {}
    # Messages: pages as the history reads them, and single pushed records.
    files["messages/absurd-times.json"] = [message(i + 1, 8, createdAt=t, created_at=t, timestamp=t)
                                           for i, t in enumerate(ABSURD_TIMES)]
    files["messages/number-times.json"] = [message(1, 8, createdAt=1e300), message(2, 8, createdAt=-1e300),
                                           message(3, 8, timestamp=9223372036854775807)]
    files["messages/spoofed-set.json"] = [image(1, 8, "set|S1|0|2|a"), image(2, 8, "set|S1|1|2|b"),
                                          image(3, 9, "set|S1|-5|2|c"), image(4, 9, "set|S1|0|2|d"),
                                          image(5, 8, "set|S1|1|2|e")]
    files["messages/set-positions.json"] = [
        image(1, 8, "set|k|2147483648|2|a"), image(2, 8, "set|k|-2147483649|2|b"),
        image(3, 8, "set|k|1|99999999999|c"), image(4, 8, "set|k|0|-2147483648|d"), image(5, 8, "set||0|2|e"),
        image(6, 8, "set|k|x|y|f"), image(7, 8, "set|k|1|2147483647|g"), image(7, 8, "set|k|0|2147483647|g")]
    files["messages/reply-snapshots.json"] = [
        message(1, 8, replyToId=9, replySnapshot='{"content":"q","senderId":7}'),
        message(2, 8, replyToId=9, replySnapshot='{"content":'),
        message(3, 8, replyTo={"id": 1e300, "sender": "x"}),
        message(4, 8, reply_to_id="99999999999999999999", reply_snapshot=[1, 2]),
        message(5, 8, quoteId=-1, replySnapshot={"senderId": "7", "sender": {"nickname": 5}})]
    files["messages/media.json"] = [
        message(1, 8, messageType="file", mediaUrl="\\\\..\\..\\x", fileName=""),
        message(2, 8, messageType="file", fileName="report.pdf\u202eexe.sh", mediaDuration=1e300),
        message(3, 8, messageType="voice", mediaUrl="", mediaDuration=-9223372036854775808),
        message(4, 8, messageType="video", mediaUrl="javascript:alert(1)", duration="2147483648"),
        message(5, 8, messageType="image", mediaUrl="data:image/png;base64,AAAA", isRevoked=1)]
    files["messages/wrong-types.json"] = [
        {"id": [], "senderId": {}, "content": 5, "messageType": None, "createdAt": [], "clientMessageId": {},
         "isRead": "yes", "status": 1},
        {"id": "1x", "senderId": "8", "content": None, "type": ["image"], "createdAt": True}]
    # A reply far longer than the 30 asked for, with elements that are no records among them.
    files["messages/long-page.json"] = {"success": True, "data": {"list": [
        {"id": i, "content": "m"} if i % 50 else i for i in range(1, 2001)]}}
    files["messages/pushed.json"] = message(1, 8, createdAt="99999999999999-03-12T01:05:04Z", messageType="file",
                                            content="", fileName="\u2066a\u2069.sh")
    # Conversations of the list.
    files["conversations/times-and-ids.json"] = [
        {"targetId": 1, "lastMessageTime": t, "unreadCount": 2147483648, "memberCount": -1} for t in ABSURD_TIMES]
    files["conversations/nested.json"] = [
        {"chatType": "group", "group": {"id": 1e300, "name": 5}, "lastMessage": {"createdAt": ABSURD_TIMES[0],
                                                                               "messageType": "image"}},
        {"target": [], "friend": "x", "user": None, "lastMsg": {"content": {"a": 1}, "time": 1e308}}]
    # A list reply far longer than a view, with elements that are no conversations among them.
    files["conversations/long-list.json"] = {"success": True, "data": {"list": [
        {"targetId": i} if i % 40 else [i] for i in range(1, 3001)]}}
    # Contacts and friend requests.
    files["contacts/friends.json"] = {"success": True, "data": [
        {"id": 1e300, "nickname": "\u202e" * 40}, {"id": -1}, {"id": "9223372036854775808"}, 5, None,
        {"id": 2, "remark": "x" * 300, "createdAt": ABSURD_TIMES[0]}]}
    files["contacts/requests.json"] = {"incoming": [
        {"id": 1, "fromUser": {"id": 1e300}, "createdAt": ABSURD_TIMES[0], "source": {}}, [], None],
        "outgoing": {"id": 2}}
    # Groups and their members.
    files["groups/list.json"] = {"success": True, "data": [
        {"id": 1, "name": "g", "memberCount": 1e300, "createdAt": ABSURD_TIMES[0]}, {"id": -5}, {"id": []}]}
    files["groups/members.json"] = {"success": True, "data": {"members": [
        {"userId": i, "avatar": "/uploads/%d.png" % i, "role": 1e300} for i in range(1, 15)] + [None, 3]}}
    # Call records.
    files["calls/records.json"] = [
        {"id": i + 1, "callerId": 7, "calleeId": 8, "duration": 1e300, "createdAt": t, "type": ["video"]}
        for i, t in enumerate(ABSURD_TIMES)]
    # File names a peer gives its files (one name a file, as UTF-8).
    files["file-names/bidi.txt"] = "report.pdf\u202eexe.sh"
    files["file-names/isolates.txt"] = "\u2066\u2067\u2068a\u2069.sh"
    files["file-names/long-latin.txt"] = "a" * 400 + ".pdf"
    files["file-names/long-cjk.txt"] = "长" * 200 + ".docx"
    files["file-names/long-extension.txt"] = "a." + "b" * 400
    files["file-names/dots.txt"] = "../../.."
    # Realtime frames, one a file.
    files["packets/open-limit.txt"] = '0{"sid":"a","pingInterval":1e308,"pingTimeout":-1,"maxPayload":-5}'
    files["packets/open-broken.txt"] = '0{"pingInterval":'
    files["packets/event.txt"] = '42["message:new",{"id":1,"createdAt":"99999999999999-03-12T01:05:04Z"}]'
    files["packets/event-namespace-ack.txt"] = '42/chat,17["n",[1,2]]'
    files["packets/event-empty.txt"] = '42[]'
    files["packets/event-deep.txt"] = "42[\"n\"," + "[" * 2000 + "]" * 2000 + "]"
    files["packets/disconnect.txt"] = "41"
    files["packets/ping.txt"] = "2probe"
    # Realtime events that a flood repeats (the harness feeds each many times
    # over): pushed texts without an id (none is a repeat), the events that
    # start a reload, presence, read receipts and revokes.
    files["events/texts.txt"] = '42["newMessage",{"senderId":10002,"chatType":"private","content":"洪水"}]'
    files["events/group-texts.txt"] = ('42["new_message",{"senderId":10003,"chatType":"group","groupId":20001,'
                                       '"content":"群里的洪水"}]')
    files["events/unknown-chat.txt"] = '42["newMessage",{"senderId":99999,"content":"陌生人"}]'
    files["events/friend-requests.txt"] = '42["friendRequest",{}]'
    files["events/friend-requests-snake.txt"] = '42["friend_request"]'
    files["events/presence.txt"] = '42["userOnline",{"userId":10002,"isOnline":false}]'
    files["events/read.txt"] = '42["messages_read",{"readerId":10002}]'
    files["events/revoked.txt"] = '42["messageRevoked",{"messageId":1,"operatorId":10002}]'
    # Files of this machine a hand or a crash may have damaged.
    files["favorites/keys.json"] = ["p:1::s5", 5, "g:2::c7"]
    files["favorites/not-a-list.json"] = {"p:1::s5": True}
    files["favorites/bom.json"] = "\ufeff[\"p:1::s1\"]"
    files["chat-prefs/maps.json"] = {"bg": {"p:1": "night", "g:2": 5}, "blocked": {"p:1": True, "p:2": "yes"}}
    files["chat-prefs/wrong-maps.json"] = {"bg": [], "blocked": None}
    files["chat-prefs/bom.json"] = "\ufeff{\"bg\":{\"p:1\":\"warm\"}}"
    # Names a peer gives itself or its group, each a recipe (head, then unit
    # times, each repetition after the first led by joiner): the names
    # themselves run to half a megabyte.
    files["names/accents.json"] = {"head": "a", "unit": "\u0301", "times": 100000}
    files["names/families.json"] = {"unit": "\U0001F468\u200d\U0001F469\u200d\U0001F467\u200d\U0001F466",
                                    "joiner": "\u200d", "times": 20000}
    files["names/letters.json"] = {"unit": "x", "times": 500000}
    files["names/leading-consonants.json"] = {"unit": "\u1100", "times": 100000}
    return files


def main():
    for target in TARGETS:
        shutil.rmtree(os.path.join(HERE, target), ignore_errors=True)
        os.makedirs(os.path.join(HERE, target))
    for name, content in sorted(corpus().items()):
        text = content if isinstance(content, str) else json.dumps(content, ensure_ascii=False, indent=1)
        data = text.encode("utf-8", "surrogatepass")
        assert len(data) <= LIMIT, name
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
