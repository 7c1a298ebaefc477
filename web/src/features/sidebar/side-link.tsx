// The sidebar's links. The router's own link works out its address, whether it is the current one and its
// click handling through a handful of router hooks on every draw; the sidebar draws a link for every channel,
// person and screen at each start, and already knows which one is current. These links are plain anchors
// that the sidebar's one navigation function follows.
import { createContext, useCallback, useContext, useRef, type MouseEvent, type ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router';

type Follow = (to: string) => void;

const FollowContext = createContext<Follow | null>(null);

/** Gives the links inside it the page's navigation, through one function that stays the same across moves. */
export function SideLinks({ children }: { children: ReactNode }) {
  const navigate = useNavigate();
  const location = useLocation();
  const latest = useRef({ navigate, here: '' });
  latest.current = { navigate, here: location.pathname + location.search };
  // A link to where the page already is replaces that history entry rather than adding the same one again.
  const follow = useCallback<Follow>((to) => latest.current.navigate(to, { replace: latest.current.here === to }), []);
  return <FollowContext.Provider value={follow}>{children}</FollowContext.Provider>;
}

/** Whether a click is the page's own to follow: a plain primary click; with a modifier the browser's (a new tab). */
function followsInPage(e: MouseEvent): boolean {
  return !e.defaultPrevented && e.button === 0 && !e.metaKey && !e.altKey && !e.ctrlKey && !e.shiftKey;
}

interface SideLinkProps {
  to: string;
  /** The screen it leads to is the one shown: marked for assistive technology as the current page. */
  current: boolean;
  className: string;
  children: ReactNode;
}

export function SideLink({ to, current, className, children }: SideLinkProps) {
  const follow = useContext(FollowContext);
  return (
    <a
      href={to}
      className={className}
      aria-current={current ? 'page' : undefined}
      onClick={(e) => {
        if (!follow || !followsInPage(e)) return;
        e.preventDefault();
        follow(to);
      }}
    >
      {children}
    </a>
  );
}
