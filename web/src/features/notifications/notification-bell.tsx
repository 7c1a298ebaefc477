import { AtSign, Bell, ClipboardList, MessageSquare, ShieldCheck, X, type LucideIcon } from 'lucide-react';
import './notifications.css';
import { useState } from 'react';
import { useNavigate } from 'react-router';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import { Modal } from '../../shared/ui/modal';
import {
  badgeText,
  groupNotifications,
  isInAppLink,
  notificationAge,
  unreadGroupCount,
  type NotificationGroup,
} from './notification-list';
import {
  useMarkAllNotificationsRead,
  useMarkNotificationsRead,
  useNotifications,
  useReadNotificationsByConversation,
} from './use-notifications';

function kindIcon(kind: string): LucideIcon {
  switch (kind) {
    case 'mention':
      return AtSign;
    case 'dm':
      return MessageSquare;
    case 'task_assigned':
    case 'task_comment':
      return ClipboardList;
    case 'approval':
      return ShieldCheck;
    default:
      return Bell;
  }
}

/** The top-bar bell with its count of unread groups, and the drawer it opens. */
export function NotificationBell({ now = Date.now }: { now?: () => number }) {
  const tx = useTx();
  const lang = useLanguage();
  const navigate = useNavigate();
  const list = useNotifications();
  const markIds = useMarkNotificationsRead();
  const markAll = useMarkAllNotificationsRead();
  const markConversation = useReadNotificationsByConversation();
  const [open, setOpen] = useState(false);

  const groups = groupNotifications(list.data?.notifications ?? []);
  const unread = unreadGroupCount(groups);
  const badge = badgeText(unread);

  function openGroup(group: NotificationGroup) {
    if (group.unread > 0) {
      if (group.latest.conversationId) markConversation.mutate(group.latest.conversationId);
      else markIds.mutate(group.items.filter((n) => !n.readAt).map((n) => n.id));
    }
    setOpen(false);
    if (isInAppLink(group.latest.link)) navigate(group.latest.link);
  }

  return (
    <>
      {/* The count sits over the button, not in it: the button's name is "Notifications" with the
          count, and a control's visible text has to be part of its name. */}
      <span className="tw-bell-wrap">
        <button
          type="button"
          className="tw-bell"
          title={tx('Notifications')}
          aria-label={badge ? tx('Notifications ({count})', { count: badge }) : tx('Notifications')}
          onClick={() => setOpen(true)}
        >
          <Bell size={18} aria-hidden="true" />
        </button>
        {badge ? (
          <span className="tw-bell-badge" aria-hidden="true">
            {badge}
          </span>
        ) : null}
      </span>
      {open ? (
        <Modal onClose={() => setOpen(false)} label={tx('Notifications')} className="tw-drawer" backdropClassName="tw-drawer-backdrop">
          <div className="tw-drawer-head">
            <h2>{tx('Notifications')}</h2>
            {unread > 0 ? (
              <button type="button" className="tw-btn" title={tx('Mark all as read')} onClick={() => markAll.mutate()}>
                {tx('Mark all read')}
              </button>
            ) : null}
            <button type="button" className="tw-icon-btn" title={tx('Close')} aria-label={tx('Close notifications')} onClick={() => setOpen(false)}>
              <X size={18} aria-hidden="true" />
            </button>
          </div>
          {groups.length === 0 ? (
            <p className="tw-muted tw-drawer-empty">{tx("You're all caught up.")}</p>
          ) : (
            <ul className="tw-notification-list">
              {groups.map((group) => {
                const Icon = kindIcon(group.latest.kind);
                return (
                  <li key={group.key}>
                    <button
                      type="button"
                      className={group.unread > 0 ? 'tw-notification unread' : 'tw-notification'}
                      onClick={() => openGroup(group)}
                    >
                      <Icon size={16} aria-hidden="true" />
                      <span className="tw-notification-text">
                        <span className="tw-notification-title">
                          <bdi>{group.latest.title}</bdi>
                          {group.total > 1 ? <span className="tw-count-pill">{group.total}</span> : null}
                        </span>
                        {group.latest.body ? <span className="tw-notification-body">{group.latest.body}</span> : null}
                      </span>
                      <span className="tw-notification-age">{notificationAge(group.latest.createdAt, now(), lang)}</span>
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
        </Modal>
      ) : null}
    </>
  );
}
