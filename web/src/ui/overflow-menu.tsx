import { Menu } from '@base-ui/react/menu';
import { MoreHorizontal } from 'lucide-react';
import type { ReactNode } from 'react';

export interface OverflowMenuItem {
  label: string;
  icon?: ReactNode;
  danger?: boolean;
  disabled?: boolean;
  onSelect: () => void;
}

export interface OverflowMenuProps {
  items: OverflowMenuItem[];
  title?: string;
  className?: string;
  align?: 'start' | 'center' | 'end';
  children?: ReactNode;
}

export function OverflowMenu({ items, title = 'More', className, align = 'end', children }: OverflowMenuProps) {
  return (
    <Menu.Root>
      <Menu.Trigger className={className ?? 'tb-btn inline-flex items-center gap-1'} title={title} aria-label={title}>
        {children ?? <MoreHorizontal aria-hidden="true" size={16} />}
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Positioner className="tw-z-menu" side="bottom" align={align} sideOffset={4} collisionPadding={8}>
          <Menu.Popup className="tw-menu">
            {items.map((item, i) => (
              <Menu.Item
                key={`${i}-${item.label}`}
                className={item.danger ? 'menu-item danger' : 'menu-item'}
                disabled={item.disabled ?? false}
                onClick={() => item.onSelect()}
              >
                {item.icon ? <span className="menu-icon">{item.icon}</span> : null}
                {item.label}
              </Menu.Item>
            ))}
          </Menu.Popup>
        </Menu.Positioner>
      </Menu.Portal>
    </Menu.Root>
  );
}
