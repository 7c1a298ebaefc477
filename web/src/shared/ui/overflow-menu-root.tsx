import { Menu } from '@base-ui/react/menu';
import { MoreHorizontal } from 'lucide-react';
import { useRef, type Ref } from 'react';
import type { OverflowMenuProps } from './overflow-menu';

/**
 * A press without a pointer (an assistive technology sends mousedown, mouseup and click and no pointerdown)
 * reaches the trigger as its click alone. The menu opens on that click at once, but the mousedown would also
 * queue a second opening for the next animation frame; when the item is chosen before that frame comes (a
 * screen reader is quick, and the engine may draw no frame in between), the menu closes on the choice and the
 * queued opening shows it again, so the next press on the button shuts it instead of opening it. A mouse or
 * a finger sends pointerdown first and keeps its usual press.
 */
function usePointerlessPress() {
  const pointerDown = useRef(false);
  return {
    onPointerDownCapture: () => {
      pointerDown.current = true;
    },
    onMouseDownCapture: (event: { stopPropagation: () => void }) => {
      if (!pointerDown.current) event.stopPropagation();
      pointerDown.current = false;
    },
  };
}

/** The menu with its trigger. */
export function OverflowMenuRoot({
  items,
  title = 'More',
  className,
  align = 'end',
  children,
  triggerRef,
}: OverflowMenuProps & { triggerRef?: Ref<HTMLButtonElement> }) {
  const press = usePointerlessPress();
  return (
    <Menu.Root>
      <Menu.Trigger ref={triggerRef} className={className ?? 'tb-btn inline-flex items-center gap-1'} title={title} aria-label={title} {...press}>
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
