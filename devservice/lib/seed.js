'use strict';
// The world every instance starts with (and returns to on reset): a main
// account with friends, requests, two groups, chats with every message type,
// and call records. Times are relative to the moment of seeding.

const crypto = require('node:crypto');
const { avatarPng, landscapePng, toneWav } = require('./png');

const MAIN_ACCOUNT = Object.freeze({ username: 'demo', password: 'demo123', phone: '13800000000' });
const PASSWORD = 'demo123';

const USERS = [
  // username, nickname, phone, city, signature, avatar colours (empty: initials), flags
  ['demo', '林晓', '13800000000', '上海', '保持热爱，奔赴山海', ['#5b8def', '#8e6cf0']],
  ['zhangwei', '张伟', '13800000001', '北京', '代码改变世界', ['#f59e0b', '#ef4444']],
  ['wangfang', '王芳', '13800000002', '杭州', '喜欢摄影和旅行', ['#10b981', '#0ea5e9']],
  ['lina', '李娜', '13800000003', '广州', '', null],
  ['liuyang', '刘洋', '13800000004', '成都', '吃货一枚', ['#f472b6', '#a855f7']],
  ['chenjing', '陈静', '13800000005', '深圳', '静水流深', null],
  ['zhaolei', '赵磊', '13800000006', '南京', '产品经理', ['#64748b', '#0f172a']],
  ['sunyue', '孙悦', '13800000007', '武汉', '', ['#fb923c', '#facc15']],
  ['veltra', '翎澜团队', '', '', '翎澜官方账号', ['#0f6cbd', '#38bdf8'], { isOfficial: true }],
];

function fileBytes(title, size) {
  const line = Buffer.from(`${title} — 翎澜本地服务示例文件\n`, 'utf8');
  const out = Buffer.alloc(size);
  for (let o = 0; o < size; o += line.length) line.copy(out, o);
  return out;
}

function seedFiles(store) {
  const pictures = {
    'whiteboard.png': ['#e2e8f0', '#94a3b8'],
    'westlake-1.png': ['#7fb3ff', '#3f8f4f'],
    'westlake-2.png': ['#fbbf24', '#b45309'],
    'westlake-3.png': ['#c4b5fd', '#4c1d95'],
    'prototype.png': ['#fda4af', '#be123c'],
  };
  for (const [name, [sky, ground]] of Object.entries(pictures)) {
    store.putFile(`/uploads/seed/${name}`, { make: () => landscapePng(sky, ground), contentType: 'image/png', fileName: name });
  }
  store.putFile('/uploads/seed/weekly-report.docx', {
    data: fileBytes('周报-第18周', 24 * 1024), fileName: '周报-第18周.docx',
    contentType: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  });
  store.putFile('/uploads/seed/design-v2.pdf', {
    data: fileBytes('设计稿-v2', 180 * 1024), contentType: 'application/pdf', fileName: '设计稿-v2.pdf',
  });
  store.putFile('/uploads/seed/voice-1.wav', { make: () => toneWav(3), contentType: 'audio/wav', fileName: 'voice-1.wav' });
  // Not a decodable clip: enough for a video bubble, not for playback.
  store.putFile('/uploads/seed/clip-1.mp4', {
    data: fileBytes('clip', 2048), contentType: 'video/mp4', fileName: 'clip-1.mp4',
  });
}

function seedStore(store) {
  const now = Date.now();
  const min = (n) => now - n * 60000;
  const day = (n, hour = 10, minute = 0) => {
    const d = new Date(now - n * 86400000);
    d.setHours(hour, minute, 0, 0);
    return Math.min(d.getTime(), now - 60000);
  };

  seedFiles(store);
  const u = {};
  for (const [username, nickname, phone, city, signature, colours, flags] of USERS) {
    const user = store.addUser({
      username, nickname, phone, ipCity: city, signature, ...(flags || {}),
      password: flags && flags.isOfficial ? crypto.randomBytes(12).toString('hex') : PASSWORD,
      createdAt: day(400),
    });
    if (colours) {
      user.avatar = `/avatars/${user.id}.png`;
      store.putFile(user.avatar, { make: () => avatarPng(colours[0], colours[1]), contentType: 'image/png', fileName: `${user.id}.png` });
    }
    u[username] = user.id;
  }
  const { demo, zhangwei, wangfang, lina, liuyang, chenjing, zhaolei, sunyue, veltra } = u;

  for (const f of [zhangwei, wangfang, lina, chenjing, veltra]) store.befriend(demo, f, { at: day(60) });
  store.befriend(demo, liuyang, { remarkOfA: '洋洋', at: day(10) });
  store.befriend(zhangwei, wangfang, { at: day(90) });
  store.befriend(zhangwei, lina, { at: day(90) });
  store.befriend(zhangwei, chenjing, { at: day(30) });

  store.addRequest({ fromId: zhaolei, toId: demo, message: '你好，我是赵磊，我们在技术沙龙见过', at: min(65) });
  store.addRequest({ fromId: demo, toId: sunyue, message: '我是林晓', at: day(1, 20, 30) });
  store.addRequest({ fromId: liuyang, toId: demo, message: '加个好友吧', source: 'qrcode', status: 'accepted', at: day(10) });
  store.addRequest({ fromId: chenjing, toId: demo, message: '羽毛球群里的陈静', source: 'group', status: 'accepted', at: day(20) });

  const project = store.addGroup({
    name: '项目讨论组', ownerId: demo, memberIds: [zhangwei, wangfang, lina, liuyang],
    description: '翎澜桌面端项目日常沟通', announcement: '本周五下午三点进行版本评审，请大家提前准备。', at: day(30),
  });
  project.members.get(zhangwei).role = 'admin';
  const badminton = store.addGroup({
    name: '周末羽毛球', ownerId: zhangwei, memberIds: [demo, chenjing, wangfang],
    description: '每周六上午，奥体中心', isPublic: true, joinNeedApproval: false, at: day(45),
  });

  const say = (from, to, at, fields) => store.addMessage({ chatType: 'private', senderId: from, targetId: to, ...fields }, at);
  const post = (from, g, at, fields) => store.addMessage({ chatType: 'group', senderId: from, targetId: g.id, ...fields }, at);
  const text = (content) => ({ content });
  const image = (name) => ({ messageType: 'image', content: '', mediaUrl: `/uploads/seed/${name}` });
  const snapshotOf = (m, senderName, content) => ({
    replyToId: m.id,
    replySnapshot: { senderId: m.senderId, senderName, content, messageType: m.messageType },
  });

  // 林晓 and 张伟: text, file, image, a link run on into Chinese text, a reply, a revoked message.
  say(zhangwei, demo, day(1, 9, 12), text('早上好，周报写完了吗？'));
  say(demo, zhangwei, day(1, 9, 15), text('写完了，等会儿发你'));
  say(demo, zhangwei, day(1, 9, 20), {
    messageType: 'file', content: '周报-第18周.docx', fileName: '周报-第18周.docx',
    mediaUrl: '/uploads/seed/weekly-report.docx', fileSize: 24 * 1024,
  });
  const board = say(zhangwei, demo, day(1, 14, 2), image('whiteboard.png'));
  say(zhangwei, demo, day(1, 14, 3), text('这个流程图你看一下有没有问题'));
  say(zhangwei, demo, day(1, 14, 4), text('说明在 https://docs.veltra.example/flow/42看完告诉我，谢谢'));
  say(demo, zhangwei, day(1, 14, 10), { content: '第三步的箭头方向反了', ...snapshotOf(board, '张伟', '[图片]') });
  const oops = say(zhangwei, demo, min(40), text('发错群了'));
  oops.revoked = true;
  oops.revokedAt = min(39);
  say(zhangwei, demo, min(10), text('好的，我改一下，改完再发你看看'));

  // 林晓 and 王芳: an image set, two links in one message, voice and video.
  const setKey = crypto.randomUUID();
  ['westlake-1.png', 'westlake-2.png', 'westlake-3.png'].forEach((name, i) => {
    say(wangfang, demo, day(2, 18, 30), { ...image(name), clientMessageId: `set|${setKey}|${i}|3|{${crypto.randomUUID()}}` });
  });
  say(wangfang, demo, day(2, 18, 31), text('周末去西湖拍的，好看吗'));
  say(demo, wangfang, day(2, 18, 40), text('太美了！下次带上我'));
  say(wangfang, demo, day(2, 18, 41), text('攻略 https://travel.veltra.example/westlake 地图 http://maps.veltra.example/hz?q=xihu'));
  say(wangfang, demo, day(2, 18, 42), { messageType: 'voice', content: '', mediaUrl: '/uploads/seed/voice-1.wav', mediaDuration: 3 });
  say(demo, wangfang, day(2, 19, 0), { messageType: 'video', content: '', mediaUrl: '/uploads/seed/clip-1.mp4', mediaDuration: 8 });
  say(wangfang, demo, min(125), text('哈哈哈，视频拍得不错'));

  say(lina, demo, day(2, 16, 0), text('明天的会议改到下午两点了'));
  say(demo, lina, day(2, 16, 5), text('收到'));
  say(liuyang, demo, day(3, 17, 45), text('晚上一起吃饭？'));
  say(demo, liuyang, day(3, 17, 50), text('好啊，老地方见'));
  say(veltra, demo, day(30), text('欢迎使用翎澜！在这里你可以和好友畅聊、建群、语音和视频通话。'));

  // 项目讨论组: a system line, a file, a link in round brackets, an image, a reply.
  post(0, project, day(30), { messageType: 'system', content: '林晓 创建了群聊' });
  const progress = post(zhangwei, project, day(1, 10, 0), text('大家把各自的进度更新一下'));
  post(wangfang, project, day(1, 10, 5), {
    messageType: 'file', content: '设计稿-v2.pdf', fileName: '设计稿-v2.pdf',
    mediaUrl: '/uploads/seed/design-v2.pdf', fileSize: 180 * 1024,
  });
  post(wangfang, project, day(1, 10, 6), text('接口文档（新版）(https://wiki.veltra.example/api/v2) 有问题找我'));
  post(lina, project, day(1, 10, 7), image('prototype.png'));
  post(demo, project, day(1, 10, 12), text('收到，我下午看'));
  post(liuyang, project, min(90), { content: '后端接口今天联调完', ...snapshotOf(progress, '张伟', progress.content) });

  post(zhangwei, badminton, min(200), text('周六上午九点，老地方'));
  post(chenjing, badminton, min(180), text('我带球拍'));

  // Everything older is read; a few recent messages wait for 林晓.
  for (const m of store.m_messages.values()) {
    if (m.chatType === 'private') m.readAt = m.createdAt + 60000;
    else for (const uid of store.group(m.groupId).members.keys()) if (uid !== m.senderId) m.readBy.add(uid);
  }
  for (const conv of store.m_convs.values()) conv.unread = 0;
  const leaveUnread = (chatType, targetId, count) => {
    const conv = store.conversationFor(demo, chatType, targetId);
    conv.unread = count;
    const theirs = store.visibleMessages(conv).filter((m) => m.senderId !== demo);
    for (const m of theirs.slice(-count)) {
      m.readAt = 0;
      m.readBy.delete(demo);
    }
    return conv;
  };
  leaveUnread('private', zhangwei, 1);
  leaveUnread('private', wangfang, 1);
  leaveUnread('group', badminton.id, 2).isMuted = true;
  store.conversationFor(demo, 'private', lina).isPinned = true;

  // Every row form of the calls page, spread over today, yesterday, earlier
  // this year and last year: a missed incoming call, answered and canceled
  // outgoing ones, an incoming video call and a rejected one.
  const year = new Date(now).getFullYear();
  const earlierThisYear = Math.min(new Date(year, 0, 1, 9, 30).getTime(), day(2, 9, 30));
  // Half an hour ago, but never before midnight: the missed call is today's.
  const today = new Date(now);
  const startOfToday = new Date(today.getFullYear(), today.getMonth(), today.getDate()).getTime();
  store.addCall({ callerId: wangfang, calleeId: demo, type: 'audio', status: 'missed', duration: 0, at: Math.max(min(30), startOfToday) });
  store.addCall({ callerId: demo, calleeId: zhangwei, type: 'video', status: 'answered', duration: 125, at: day(1, 21, 0) });
  store.addCall({ callerId: demo, calleeId: lina, type: 'audio', status: 'canceled', duration: 0, at: day(2, 11, 20) });
  store.addCall({ callerId: liuyang, calleeId: demo, type: 'video', status: 'answered', duration: 3700, at: earlierThisYear });
  store.addCall({ callerId: zhangwei, calleeId: demo, type: 'audio', status: 'rejected', duration: 0, at: new Date(year - 1, 10, 20, 8, 45).getTime() });

  return u;
}

module.exports = { seedStore, MAIN_ACCOUNT, PASSWORD };
